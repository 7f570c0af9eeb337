// The WebP, HEIF/AVIF and JPEG XL readers against the formats' own decoders (the *.ref.png files
// beside each fixture were written by dwebp, heif-convert and djxl; see make-fixtures.sh), the
// JPEG reader's orientation and profile, and hostile input: every prefix of a file loads or is
// refused with a message naming the format.
#include <gtest/gtest.h>

#include "formats/FormatReaders.h"
#include "picture/Picture.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/JPEGImage.h"
#include "support/PillowBatch.h"
#include "support/TestSupport.h"

using namespace kw;
using namespace kwtest;
namespace fs = std::filesystem;

namespace {
fs::path Modern(const std::string& Name) { return Fixture("modern/" + Name); }

std::unique_ptr<TGraphic> Load(const fs::path& File) {
  RegisterAllFormats();
  auto G = TPicture::FindClass(File.extension().string().substr(1))->Create();
  G->LoadFromFile(File);
  return G;
}
}  // namespace

TEST(ModernReaders, DecodeLikeTheFormatsOwnTools) {
  struct TCase {
    const char* File;
    int Tolerance;  // per sample; the same library decodes, but its tools may convert colours apart
    bool Alpha;
  };
  const TCase Cases[] = {
      {"lossless-alpha.webp", 0, true}, {"lossy.webp", 0, false},        {"photo.heic", 2, false},
      {"alpha.heic", 2, true},          {"photo.avif", 2, false},        {"lossless-alpha.jxl", 0, true},
      {"photo.jxl", 2, false},
  };
  std::vector<fs::path> Refs;
  for (const TCase& C : Cases) Refs.push_back(Modern(std::string(C.File) + ".ref.png"));
  const auto Expected = DecodeAllWithPillow(Refs, "rgba");
  for (size_t i = 0; i < std::size(Cases); ++i) {
    SCOPED_TRACE(Cases[i].File);
    auto G = Load(Modern(Cases[i].File));
    const TBitmap& B = static_cast<const TBitmap&>(*G);
    EXPECT_EQ(B.PixelFormat(), Cases[i].Alpha ? pf32bit : pf24bit);
    const TRGBAImage Ours = ToRGBA(B), &Ref = Expected.at(Refs[i]);
    EXPECT_EQ(CountDifferences(Ours, Ref, Cases[i].Tolerance), 0);
    int64_t AlphaOff = 0;
    for (size_t p = 3; p < Ours.Pixels.size() && p < Ref.Pixels.size(); p += 4)
      AlphaOff += std::abs(int(Ours.Pixels[p]) - int(Ref.Pixels[p])) > Cases[i].Tolerance;
    EXPECT_EQ(AlphaOff, 0);
  }
  // The source's transparent corner stays transparent, its half transparent band half.
  auto G = Load(Modern("lossless-alpha.webp"));
  const TBitmap& B = static_cast<const TBitmap&>(*G);
  EXPECT_EQ(B.ScanLine(0)[3], 0);
  EXPECT_EQ(B.ScanLine(11)[4 * 10 + 3], 128);
}

TEST(ModernReaders, EveryPrefixLoadsOrIsRefusedByName) {
  RegisterAllFormats();
  const std::pair<const char*, const char*> Files[] = {
      {"lossy.webp", "WebP: "}, {"photo.heic", "HEIF: "}, {"photo.avif", "HEIF: "}, {"photo.jxl", "JPEG XL: "}};
  for (const auto& [Name, Prefix] : Files) {
    SCOPED_TRACE(Name);
    const std::vector<uint8_t> Bytes = ReadFileBytes(Modern(Name));
    for (size_t n = 0; n < Bytes.size(); ++n) {
      auto G = TPicture::FindClass(fs::path(Name).extension().string().substr(1))->Create();
      TMemoryStream S(std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + long(n)));
      try {
        G->LoadFromStream(S);
      } catch (const Exception& E) {
        ASSERT_EQ(std::string(E.what()).rfind(Prefix, 0), 0u) << n << ": " << E.what();
      }
    }
  }
}

TEST(ModernReaders, JpegOrientationIsAppliedAndItsMetadataKept) {
  // Stored 8 x 4 on its side (orientation 6): shown 4 x 8 with the stored bottom-left (blue)
  // at the top left and the stored top-left (red) at the top right.
  TJPEGImage Jpeg;
  Jpeg.LoadFromFile(Modern("orientation6.jpg"));
  EXPECT_EQ(Jpeg.Width(), 4);
  EXPECT_EQ(Jpeg.Height(), 8);
  TBitmap B;
  B.Assign(Jpeg);
  ASSERT_EQ(B.Width(), 4);
  ASSERT_EQ(B.Height(), 8);
  auto Near = [](const uint8_t* P, int R, int G, int Bl) {
    return std::abs(P[2] - R) < 40 && std::abs(P[1] - G) < 40 && std::abs(P[0] - Bl) < 40;
  };
  EXPECT_TRUE(Near(B.ScanLine(0), 0, 0, 255));
  EXPECT_TRUE(Near(B.ScanLine(0) + 3 * 3, 255, 0, 0));
  EXPECT_TRUE(Near(B.ScanLine(7), 255, 255, 255));
  EXPECT_TRUE(Near(B.ScanLine(7) + 3 * 3, 0, 255, 0));
  EXPECT_EQ(B.Metadata().IccProfile.size(), 588u);
  ASSERT_FALSE(B.Metadata().Exif.empty());
  // The orientation is reset: a JPEG written from it shows upright everywhere.
  TTempDir Dir;
  TJPEGImage Out;
  Out.Assign(B);
  Out.SaveToFile(Dir / "upright.jpg");
  std::string Facts;
  RunCommand("/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
             "print(im.size, im.getexif().get(0x112), im.getexif().get(0x10F))' " +
                 ShellQuote((Dir / "upright.jpg").string()),
             &Facts);
  EXPECT_EQ(Facts, "(4, 8) 1 Kolwerra test\n");
}
