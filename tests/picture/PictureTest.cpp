/*
 * Exercises the registry that maps file extensions to graphic classes, and two ways of loading by
 * file name: TPicture::LoadFromFile, which throws, and LoadPictureIntoBitmap, which returns false
 * and fills in a reason. The registry is reached through static calls and outlives a single test,
 * so the test that adds its own classes takes them out again.
 */
#include <gtest/gtest.h>

#include "formats/FormatReaders.h"
#include "picture/Picture.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Icon.h"
#include "platform/JPEGImage.h"
#include "support/TestSupport.h"

using namespace kw;

namespace {
// A class of the tests' own, to show registration order and unregistration.
class TTestGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()
  void LoadFromStream(TStream&) override { throw Exception("test graphic"); }
};
KW_DEFINE_GRAPHIC_CLASS(TTestGraphic, TBitmap)

class TTestGraphic2 : public TTestGraphic {
public:
  KW_DECLARE_GRAPHIC_CLASS()
};
KW_DEFINE_GRAPHIC_CLASS(TTestGraphic2, TTestGraphic)
}  // namespace

TEST(PictureRegistry, LooksUpExtensionsInAnyCase) {
  RegisterAllFormats();
  struct Case {
    const char* Ext;
    const TGraphicClass* Class;
  };
  // Classes are compared by address, so each must have a single StaticClass object. The lookup
  // takes the extension without its dot, hence nullptr for ".bmp".
  const Case Cases[] = {
      {"jpg", &TJPEGImage::StaticClass()}, {"JPG", &TJPEGImage::StaticClass()}, {"Jpeg", &TJPEGImage::StaticClass()},
      {"bmp", &TBitmap::StaticClass()},    {"rle", &TBitmap::StaticClass()},    {"DIB", &TBitmap::StaticClass()},
      {"ico", &TIcon::StaticClass()},      {"vga", nullptr},                    {"", nullptr},
      {".bmp", nullptr},
  };
  for (const Case& C : Cases) EXPECT_EQ(TPicture::FindClass(C.Ext), C.Class) << C.Ext;
}

TEST(PictureRegistry, FlagsTheReadersThatNeedTheWindowSystem) {
  RegisterAllFormats();
  // Only the last path component counts: the .wmf of a directory does not make README a metafile.
  const std::pair<const char*, bool> Cases[] = {
      {"/x/a.wmf", true}, {"/x/a.EMF", true}, {"/x/a.bmp", false}, {"/x/a.tif", false}, {"/x.wmf/README", false},
  };
  for (auto [Name, Needs] : Cases) EXPECT_EQ(TPicture::NeedsWindowSystem(Name), Needs) << Name;
}

TEST(PictureRegistry, NewestEntryWinsAndUnregisterRemovesDescendants) {
  TPicture::RegisterFileFormat("KWT1", "test", TTestGraphic::StaticClass());
  TPicture::RegisterFileFormat("kwt1", "test", TTestGraphic2::StaticClass());
  TPicture::RegisterFileFormat("kwt2", "test", TTestGraphic2::StaticClass());
  EXPECT_EQ(TPicture::FindClass("kwt1"), &TTestGraphic2::StaticClass());
  auto Formats = TPicture::FileFormats();
  EXPECT_EQ(Formats.back().Extension, "kwt2");
  // Three entries were added, so the third from the end is the first of them: the later kwt1 hides
  // it but does not replace it.
  EXPECT_EQ(Formats[Formats.size() - 3].Extension, "kwt1");  // stored in lower case

  // Only the parent is named, yet kwt2, registered for TTestGraphic2 alone, must go as well.
  TPicture::UnregisterGraphicClass(TTestGraphic::StaticClass());
  EXPECT_EQ(TPicture::FindClass("kwt1"), nullptr);
  EXPECT_EQ(TPicture::FindClass("kwt2"), nullptr);
  EXPECT_EQ(TPicture::FindClass("bmp"), &TBitmap::StaticClass());  // the parent class stays
}

TEST(PictureRegistry, UnknownExtensionMessageKeepsTheNamesCase) {
  RegisterAllFormats();
  const std::pair<const char*, const char*> Cases[] = {
      {"/x/bild.VGA", "Unbekannte Bilddateierweiterung (.VGA)"},
      {"/x/README", "Unbekannte Bilddateierweiterung (.)"},
      {"/x.d/README", "Unbekannte Bilddateierweiterung (.)"},
      {"D:\\x\\archiv.tar.Vga", "Unbekannte Bilddateierweiterung (.Vga)"},
  };
  // The expected error is about the extension, not about a file that cannot be opened. The
  // extension runs from the last dot of the file name and is empty without one.
  for (auto [Name, Message] : Cases) {
    TPicture P;
    try {
      P.LoadFromFile(Name);
      ADD_FAILURE() << Name;
    } catch (const EInvalidGraphic& E) {
      EXPECT_STREQ(E.what(), Message);
    }
  }
}

TEST(LoadPictureIntoBitmap, ReportsFailuresWithoutThrowing) {
  RegisterAllFormats();
  kwtest::TTempDir Tmp;
  TBitmap B;
  std::string Reason;
  EXPECT_FALSE(LoadPictureIntoBitmap(Tmp / "missing.bmp", B, &Reason));
  EXPECT_NE(Reason.find("missing.bmp"), std::string::npos) << Reason;
  std::filesystem::create_directory(Tmp / "folder.bmp");
  // A directory with a known extension gets past the lookup, so the failure has to come from
  // reading it.
  EXPECT_FALSE(LoadPictureIntoBitmap(Tmp / "folder.bmp", B, &Reason));
  EXPECT_FALSE(LoadPictureIntoBitmap(Tmp / "x.unknown", B, &Reason));
  EXPECT_EQ(Reason, "Unbekannte Bilddateierweiterung (.unknown)");
}
