// Metafiles from other programs, and broken ones.
//
// tests/data/metafile holds drawings exported as EMF and WMF by an independent vector editor
// (scripts/make-metafile-fixtures.sh), each with that program's own rendering of the metafile as
// PNG. Measure: the share of pixels whose red, green and blue all lie within 48 levels of the
// reference. Edges are antialiased differently, text comes from a substitute font and bitmaps
// are stretched without smoothing here (as the platform does), so a few per cent differ.
#include <gtest/gtest.h>

#include <QImage>
#include <random>

#include "MetafileTestWriter.h"
#include "picture/Picture.h"
#include "platform/Exceptions.h"

using namespace kwtest;

namespace {

TRGBAImage RenderFile(const std::filesystem::path& File) { return Render(ReadFileBytes(File)); }

// Share of pixels of A within Tolerance of B in every colour channel (0 on a size mismatch).
double ShareWithin(const TRGBAImage& A, const QImage& B, int Tolerance) {
  if (A.Width != B.width() || A.Height != B.height()) return 0;
  int64_t Good = 0;
  for (int y = 0; y < A.Height; ++y)
    for (int x = 0; x < A.Width; ++x) {
      const uint8_t* P = A.At(x, y);
      QRgb Q = B.pixel(x, y);
      Good += std::abs(P[0] - qRed(Q)) <= Tolerance && std::abs(P[1] - qGreen(Q)) <= Tolerance &&
              std::abs(P[2] - qBlue(Q)) <= Tolerance;
    }
  return double(Good) / (double(A.Width) * A.Height);
}

}  // namespace

TEST(MetafileFiles, ExportedDrawingsLookLikeTheExportersRendering) {
  struct TCase {
    const char* File;
    double MinShare;
  };
  const TCase Cases[] = {{"shapes.emf", 0.98}, {"shapes.wmf", 0.97}, {"picture.emf", 0.91}, {"picture.wmf", 0.90}};
  for (const TCase& C : Cases) {
    std::filesystem::path File = Fixture(std::string("metafile/") + C.File);
    TRGBAImage Ours = RenderFile(File);
    QImage Ref = QImage(QString::fromStdString(File.string() + ".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(Ref.isNull()) << C.File;
    double Share = ShareWithin(Ours, Ref, 48);
    EXPECT_GE(Share, C.MinShare) << C.File;
    RecordProperty(C.File, std::to_string(Share));
  }
}

TEST(MetafileFiles, SampleDrawingsThroughTheRegistry) {
  // A red circle with a black outline: 28.99 mm (EMF frame) and 1369 units at 1200 per inch (WMF)
  // are both 110 pixels at 96 per inch.
  for (const char* Name : {"metafile/drawing.emf", "metafile/drawing.wmf"}) {
    kw::TBitmap B;
    std::string Reason;
    ASSERT_TRUE(kw::LoadPictureIntoBitmap(TestData(Name), B, &Reason)) << Reason;
    EXPECT_EQ(B.PixelFormat(), kw::pf24bit);
    EXPECT_EQ(B.Width(), 110);
    EXPECT_EQ(B.Height(), 110);
    TRGBAImage I = ToRGBA(B);
    EXPECT_EQ(PixelAt(I, 2, 2), 0xFFFFFFu) << Name;
    // The WMF of that drawing places the circle 256 units further right and down than the EMF.
    int C = std::string(Name).ends_with("emf") ? 55 : 74;
    EXPECT_EQ(PixelAt(I, C, C), 0xFF0000u) << Name;
    EXPECT_EQ(PixelAt(I, C, C - 50), 0xFF0000u) << Name;
  }
}

namespace {

std::vector<uint8_t> Emf(std::initializer_list<std::pair<uint32_t, std::vector<uint32_t>>> Records, int Width = 96) {
  TEmfWriter W(Width, Width);
  for (const auto& [Type, Fields] : Records) {
    std::vector<uint8_t> B;
    for (uint32_t F : Fields) Put32(B, F);
    W.Raw(Type, B);
  }
  return W.Finish();
}

std::vector<uint8_t> Wmf(std::initializer_list<std::pair<uint16_t, std::vector<int>>> Records) {
  TWmfWriter W;
  for (const auto& [Fn, Words] : Records) {
    std::vector<uint8_t> B;
    for (int V : Words) Put16(B, uint32_t(V));
    W.Raw(Fn, B);
  }
  return W.Finish();
}

std::vector<uint8_t> Patched(std::vector<uint8_t> B, size_t At, std::initializer_list<uint8_t> Bytes) {
  for (uint8_t V : Bytes) B.at(At++) = V;
  return B;
}

}  // namespace

TEST(MetafileFiles, MalformedFilesGiveAClearError) {
  const std::vector<uint8_t> GoodWmf = Wmf({{0x041B, {10, 10, 0, 0}}});
  const std::vector<uint8_t> GoodEmf = Emf({{43, {0, 0, 10, 10}}});
  std::vector<uint8_t> ShortDib(16, 0);  // STRETCHDIBITS of a 2 x 2 bitmap with 4 bytes of rows
  for (int V : {0, 0, 0, 0, 2, 2, 80, 40, 120, 4, 0, 0x00CC0020, 10, 10, 40, 2, 2, 0x180001, 0, 0, 0, 0, 0, 0, 0}) Put32(ShortDib, uint32_t(V));
  TEmfWriter DibWriter;
  DibWriter.Raw(81, ShortDib);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  };
  const TCase Cases[] = {
      {"not a metafile", std::vector<uint8_t>(64, 'x'), "Invalid metafile"},
      {"empty", {}, "Invalid metafile"},
      {"wmf record past the end", Patched(GoodWmf, 40, {0xFF, 0x7F}), "past the end"},
      {"wmf record of size 0", Patched(GoodWmf, 40, {0, 0}), "past the end"},
      {"wmf zero units per inch", Patched(GoodWmf, 14, {0, 0}), "units per inch"},
      {"wmf box too large", Patched(Patched(GoodWmf, 10, {0xFF, 0x7F, 0xFF, 0x7F}), 14, {1, 0}), "too large"},
      {"wmf object index out of range", Wmf({{0x012D, {200}}}), "object index"},
      {"wmf polygon count past its record", Wmf({{0x0324, {1000, 0, 0, 5, 5}}}), "count larger"},
      {"wmf polypolygon count past its record", Wmf({{0x0538, {0x7FFF}}}), "count larger"},
      {"emf record past the end", Patched(GoodEmf, 92, {0xFF, 0xFF, 0, 0}), "past the end"},
      {"emf record of size 4", Patched(GoodEmf, 92, {4, 0, 0, 0}), "past the end"},
      {"emf frame too large", Patched(GoodEmf, 32, {0xFF, 0xFF, 0xFF, 0x7F}), "too large"},
      {"emf no reference device", Patched(GoodEmf, 72, {0, 0, 0, 0}), "reference device"},
      {"emf object index out of range", Emf({{39, {1000, 0, 0, 0}}}), "object index"},
      {"emf select out of range", Emf({{37, {9}}}), "object index"},
      {"emf polyline count past its record", Emf({{4, {0, 0, 0, 0, 0x40000000, 1, 1}}}), "count larger"},
      {"emf polypolygon counts past their total", Emf({{8, {0, 0, 0, 0, 1, 1, 5, 1, 1}}}), "counts larger"},
      {"emf text past its record", Emf({{84, {0, 0, 0, 0, 1, 0, 0, 0, 0, 100, 76, 0, 0, 0, 0, 0, 0}}}), "past the end of its record"},
      {"emf bitmap rows missing", DibWriter.Finish(), "bitmap data too short"},
      // An EMF+ header without the dual flag: nothing but EMF+ drawing follows.
      {"emf+ only", Emf({{70, {32, 0x2B464D45, 0x4001 | 0 << 16, 28, 16, 0xDBC01002, 0, 96, 96}}}), "EMF+ records without EMF fallback"},
  };
  for (const TCase& C : Cases) {
    try {
      Render(C.Bytes);
      ADD_FAILURE() << C.Name << ": no error";
    } catch (const kw::EInvalidGraphic& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << C.Name << ": " << E.what();
    } catch (const kw::Exception& E) {
      ADD_FAILURE() << C.Name << ": " << E.what();
    }
  }
}

TEST(MetafileFiles, ARecordLargerThanItsSizeIsSkipped) {
  // Red rectangles left and right of a polygon whose point count runs past its record.
  const std::vector<uint8_t> WmfFile =
      Wmf({{0x02FC, {0, 0xFF, 0, 0}}, {0x012D, {0}}, {0x041B, {96, 40, 0, 0}}, {0x0324, {1000, 0, 0, 5, 5}},
           {0x041B, {96, 96, 0, 56}}});
  const std::vector<uint8_t> EmfFile = Emf({{39, {1, 0, 0xFF, 0}}, {37, {1}}, {43, {0, 0, 40, 96}},
                                            {4, {0, 0, 0, 0, 0x40000000, 1, 1}}, {43, {56, 0, 96, 96}}});
  for (const auto* File : {&WmfFile, &EmfFile}) {
    TRGBAImage I = Render(*File);
    EXPECT_EQ(PixelAt(I, 20, 50), 0xFF0000u);
    EXPECT_EQ(PixelAt(I, 76, 50), 0xFF0000u);
    EXPECT_EQ(PixelAt(I, 48, 50), 0xFFFFFFu);
  }
}

TEST(MetafileFiles, DualEmfPlusFileDrawsThroughItsEmfRecords) {
  TRGBAImage I = Render(Emf({{70, {32, 0x2B464D45, 0x4001 | 1 << 16, 28, 16, 0xDBC01002, 1, 96, 96}},
                             {39, {1, 0, 0xFF, 0}}, {37, {1}}, {43, {0, 0, 96, 96}}}));
  EXPECT_EQ(PixelAt(I, 48, 48), 0xFF0000u);
}

namespace {
// Loads and draws, unless a damaged header declares a picture so large that drawing it would
// only cost the test time (the size check itself is covered above).
void RenderIfSmall(const std::vector<uint8_t>& Bytes) {
  try {
    kw::TMemoryStream S(Bytes);
    kw::TMetafile M;
    M.LoadFromStream(S);
    if (int64_t(M.Width()) * M.Height() > 1 << 20) return;
    kw::TBitmap B;
    M.AssignTo(B);
  } catch (const kw::Exception&) {
  }
}
}  // namespace

TEST(MetafileFiles, TruncatedAndDamagedFilesNeverCrash) {
  std::vector<std::vector<uint8_t>> Files;
  for (const auto& F : TestDataFiles("metafile")) Files.push_back(ReadFileBytes(F));
  for (const char* F : {"metafile/picture.emf", "metafile/shapes.wmf"}) Files.push_back(ReadFileBytes(Fixture(F)));
  std::mt19937 Rng(1234);
  for (const std::vector<uint8_t>& File : Files) {
    // Every prefix either draws or raises.
    for (size_t N = 0; N < File.size(); N += std::max<size_t>(1, File.size() / 200))
      RenderIfSmall(std::vector<uint8_t>(File.begin(), File.begin() + N));
    // Bytes overwritten at random, a few at a time.
    for (int i = 0; i < 80; ++i) {
      std::vector<uint8_t> B = File;
      for (int k = 0; k < 4; ++k) B[Rng() % B.size()] = uint8_t(Rng());
      RenderIfSmall(B);
    }
  }
}
