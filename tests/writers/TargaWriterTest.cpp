// The Targa writer: header bytes, colour maps, row layouts, refusals, and files that Pillow and
// our own reader read back with the source's pixels.
#include <gtest/gtest.h>

#include <random>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/PillowBatch.h"
#include "support/TestSupport.h"
#include "writers/TGAImage.h"
#include "writers/Targa.h"

using namespace kw;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Slice(const Bytes& B, size_t From, size_t Count) { return Bytes(B.begin() + long(From), B.begin() + long(From + Count)); }

// A bitmap of the given format whose every row byte is random: all indices exist in its palette,
// and the filler bits of the padded rows and the unused bit 15 of pf15bit are random too.
TTGAImage RandomImage(TPixelFormat Format, int Width, int Height, unsigned Seed = 1) {
  TTGAImage Img;
  Img.SetPixelFormat(Format);
  Img.SetSize(Width, Height);
  std::mt19937 Rng(Seed);
  if (Format == pf1bit || Format == pf4bit || Format == pf8bit) {
    TPalette P(size_t(1) << PixelFormatBits(Format));
    for (auto& E : P) E = {uint8_t(Rng()), uint8_t(Rng()), uint8_t(Rng()), 0};
    Img.SetPalette(P);
  }
  for (int y = 0; y < Height; ++y)
    for (int i = 0; i < Img.BytesPerScanLine(); ++i) Img.ScanLine(y)[i] = uint8_t(Rng());
  return Img;
}

Bytes WriteToMemory(const TBitmap& Bitmap, uint8_t ImageType, const std::string& ID) {
  TMemoryStream S;
  WriteTargaStream(S, Bitmap, ImageType, ID);
  return S.Data();
}

}  // namespace

TEST(TargaWriter, TrueColourFileIsHeaderIdAndRowsFromTheTop) {
  kwtest::TTempDir Dir;
  TTGAImage Img = RandomImage(pf24bit, 640, 480);
  Img.SaveToFile(Dir / "a.tga");
  Bytes F = kwtest::ReadFileBytes(Dir / "a.tga");
  ASSERT_EQ(F.size(), 18u + 12 + 480 * 640 * 3);  // nothing after the last row
  EXPECT_EQ(Slice(F, 0, 18), (Bytes{0x0C, 0, 2, 0, 0, 0, 0, 0x18, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 0x18, 0x20}));
  EXPECT_EQ(std::string(F.begin() + 18, F.begin() + 30), "Morgenfalter");
  for (int y : {0, 1, 479})
    EXPECT_EQ(Slice(F, 30 + size_t(y) * 1920, 1920), Bytes(Img.ScanLine(y), Img.ScanLine(y) + 1920)) << y;
}

TEST(TargaWriter, ColourMappedFileKeepsExactPaletteComponents) {
  kwtest::TTempDir Dir;
  TTGAImage Img;
  Img.SetPixelFormat(pf8bit);
  Img.SetSize(2, 2);
  Img.SetPalette({{3, 127, 128, 0}, {255, 0, 1, 0}, {64, 192, 252, 0}});
  Img.ScanLine(0)[0] = 0, Img.ScanLine(0)[1] = 1, Img.ScanLine(1)[0] = 2, Img.ScanLine(1)[1] = 0;
  Img.SaveToFile(Dir / "m.tga");
  Bytes F = kwtest::ReadFileBytes(Dir / "m.tga");
  ASSERT_EQ(F.size(), 802u);
  EXPECT_EQ(Slice(F, 0, 18), (Bytes{0x0C, 1, 1, 0, 0, 0, 1, 0x18, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x20}));
  // Blue, green, red per entry, as the palette has them; entries the palette lacks are black.
  EXPECT_EQ(Slice(F, 30, 9), (Bytes{128, 127, 3, 1, 0, 255, 252, 192, 64}));
  EXPECT_EQ(Slice(F, 39, 768 - 9), Bytes(768 - 9, 0));
  EXPECT_EQ(Slice(F, 798, 4), (Bytes{0, 1, 2, 0}));
}

TEST(TargaWriter, PackedIndexRowsBecomeOneBytePerPixel) {
  struct Case {
    TPixelFormat Format;
    int Width;
    Bytes Row;
    Bytes Pixels;
  } Cases[] = {
      {pf4bit, 3, {0x12, 0x30}, {1, 2, 3}},
      {pf1bit, 10, {0xA5, 0xC0}, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1}},
      {pf1bit, 3, {0x5F}, {0, 1, 0}},  // filler bits are not pixels
  };
  for (const auto& C : Cases) {
    TBitmap B;
    B.SetPixelFormat(C.Format);
    B.SetSize(C.Width, 1);
    B.SetPalette(C.Format == pf1bit ? TPalette{{10, 20, 30, 0}, {40, 50, 60, 0}} : DefaultPalette(pf4bit));
    std::copy(C.Row.begin(), C.Row.end(), B.ScanLine(0));
    Bytes F = WriteToMemory(B, 1, "");
    ASSERT_EQ(F.size(), 18u + 768 + C.Pixels.size());
    EXPECT_EQ(F[2], 1);
    EXPECT_EQ(F[16], 8);
    EXPECT_EQ(Slice(F, 18 + 768, C.Pixels.size()), C.Pixels);
    if (C.Format == pf1bit) {
      EXPECT_EQ(Slice(F, 18, 6), (Bytes{30, 20, 10, 60, 50, 40}));
      EXPECT_EQ(Slice(F, 24, 768 - 6), Bytes(768 - 6, 0));
    }
  }
}

TEST(TargaWriter, IdTextIsCutToSixtyAndMayBeEmpty) {
  TBitmap B = RandomImage(pf24bit, 2, 1);
  TBitmap M = RandomImage(pf8bit, 2, 1);
  const std::string Long(70, 'x');
  struct Case {
    const TBitmap* Bitmap;
    uint8_t Type;
    std::string ID;
    size_t IDLength;
  } Cases[] = {{&B, 2, "", 0}, {&M, 1, "", 0}, {&B, 2, Long, 60}, {&M, 1, Long.substr(0, 61), 60}};
  for (const auto& C : Cases) {
    Bytes F = WriteToMemory(*C.Bitmap, C.Type, C.ID);
    EXPECT_EQ(F[0], C.IDLength);
    const size_t Data = 18 + C.IDLength;  // the colour map or the first row starts here
    if (C.Type == 1) {
      ASSERT_EQ(F.size(), Data + 768 + 2);
      EXPECT_EQ(F[Data], C.Bitmap->Palette()[0].peBlue);
    } else {
      ASSERT_EQ(F.size(), Data + 6);
      EXPECT_EQ(Slice(F, Data, 6), Bytes(C.Bitmap->ScanLine(0), C.Bitmap->ScanLine(0) + 6));
    }
  }
}

TEST(TargaWriter, HeaderTypeFollowsThePixelFormat) {
  kwtest::TTempDir Dir;
  for (TPixelFormat F : {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    RandomImage(F, 3, 2).SaveToFile(Dir / "t.tga");
    Bytes B = kwtest::ReadFileBytes(Dir / "t.tga");
    const bool Mapped = F == pf1bit || F == pf4bit || F == pf8bit;
    EXPECT_EQ(Slice(B, 1, 2), (Mapped ? Bytes{1, 1} : Bytes{0, 2})) << int(F);
    EXPECT_EQ(B[16], Mapped ? 8 : 24) << int(F);
    EXPECT_EQ(B.size(), 30u + (Mapped ? 768 + 6 : 18)) << int(F);
  }
}

// The whole point of the writer: an independent reader sees the source's pixels, whatever
// the source's pixel format, and so does our own reader.
TEST(TargaWriter, EveryPixelFormatReadsBackWithTheSourcePixels) {
  kwtest::TTempDir Dir;
  const TPixelFormat Formats[] = {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
  std::vector<std::filesystem::path> Files;
  std::vector<kwtest::TRGBAImage> Expected;
  for (TPixelFormat F : Formats) {
    TTGAImage Img = RandomImage(F, 37, 5, unsigned(F) + 7);
    Files.push_back(Dir / ("f" + std::to_string(int(F)) + ".tga"));
    Img.SaveToFile(Files.back());
    Expected.push_back(kwtest::ToRGBA(Img));
  }
  const auto Decoded = kwtest::DecodeAllWithPillow(Files);
  for (size_t i = 0; i < Files.size(); ++i) {
    SCOPED_TRACE(int(Formats[i]));
    ASSERT_TRUE(Decoded.count(Files[i]));
    EXPECT_EQ(kwtest::CountDifferences(Decoded.at(Files[i]), Expected[i]), 0);
    TBitmap Back;
    ASSERT_TRUE(ReadTargaFile(Files[i], Back));
    EXPECT_EQ(kwtest::CountDifferences(kwtest::ToRGBA(Back), Expected[i]), 0);
  }
}

TEST(TargaWriter, RowsLongerThan65535BytesAreWrittenWhole) {
  kwtest::TTempDir Dir;
  TTGAImage Img = RandomImage(pf24bit, 65535, 2);
  Img.SaveToFile(Dir / "wide.tga");
  Bytes F = kwtest::ReadFileBytes(Dir / "wide.tga");
  ASSERT_EQ(F.size(), 30u + 2 * 65535 * 3);
  EXPECT_EQ(Slice(F, 12, 4), (Bytes{0xFF, 0xFF, 2, 0}));
  EXPECT_EQ(Slice(F, 30 + 65535 * 3, 65535 * 3), Bytes(Img.ScanLine(1), Img.ScanLine(1) + 65535 * 3));
}

TEST(TargaWriter, RefusedPicturesLeaveTheTargetUntouched) {
  kwtest::TTempDir Dir;
  const auto Target = Dir / "x.tga";
  kwtest::WriteFileBytes(Target, {'o', 'l', 'd'});
  auto DirEntries = [&] { return std::distance(std::filesystem::directory_iterator(Dir.Path()), {}); };

  for (auto [W, H] : {std::pair{65536, 1}, std::pair{1, 65536}}) {
    TTGAImage Big = RandomImage(pf8bit, W, H);
    try {
      Big.SaveToFile(Target);
      ADD_FAILURE() << "saved a " << W << " x " << H << " picture";
    } catch (const EInvalidGraphic& E) {
      EXPECT_NE(std::string(E.what()).find("65535"), std::string::npos) << E.what();
    }
  }
  // A bitmap without rows fails once the header is out; the half-written file goes away.
  TTGAImage Empty;
  Empty.SetPixelFormat(pf24bit);
  Empty.SetSize(5, 0);
  EXPECT_THROW(Empty.SaveToFile(Target), EInvalidGraphicOperation);

  EXPECT_EQ(kwtest::ReadFileBytes(Target), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(DirEntries(), 1);
}

TEST(TargaWriter, SavingReplacesAnExistingFileCompletely) {
  kwtest::TTempDir Dir;
  RandomImage(pf24bit, 100, 100).SaveToFile(Dir / "r.tga");
  RandomImage(pf8bit, 2, 2).SaveToFile(Dir / "r.tga");
  EXPECT_EQ(kwtest::ReadFileBytes(Dir / "r.tga").size(), 802u);
}

TEST(TargaWriter, FileErrorsAreInOutErrors) {
  kwtest::TTempDir Dir;
  EXPECT_THROW(RandomImage(pf24bit, 2, 2).SaveToFile(Dir / "missing" / "a.tga"), EInOutError);
}
