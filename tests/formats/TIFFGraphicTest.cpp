#include <gtest/gtest.h>

#include "formats/TIFFGraphic.h"
#include "formats/TiffTestFiles.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;
using Bytes = std::vector<uint8_t>;

namespace {

enum : uint16_t { BYTE = 1, SHORT = 3, LONG = 4 };

// The fields every test picture has: size, samples and photometric value.
std::vector<TTiffField> Basic(uint32_t W, uint32_t H, std::vector<uint32_t> Bits, uint32_t Photometric) {
  std::vector<TTiffField> F{{256, SHORT, {W}}, {257, LONG, {H}}, {258, SHORT, Bits}, {262, SHORT, {Photometric}}};
  if (Bits.size() != 1) F.push_back({277, SHORT, {uint32_t(Bits.size())}});
  return F;
}

std::vector<TTiffField> With(std::vector<TTiffField> F, std::initializer_list<TTiffField> More) {
  F.insert(F.end(), More);
  return F;
}

TTIFFGraphic Load(const Bytes& File) { return LoadOk<TTIFFGraphic>(File); }
std::string ErrorOf(const Bytes& File) { return LoadOutcome<TTIFFGraphic>(File).Error; }

using Px = std::array<uint8_t, 4>;  // blue, green, red, alpha

// A 2 x 2 RGB picture: red, green / blue, white.
const Bytes kRgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

void ExpectRgb2x2(const TBitmap& B) {
  ASSERT_EQ(B.Width(), 2);
  ASSERT_EQ(B.Height(), 2);
  EXPECT_EQ(PixelBGRA(B, 0, 0), (Px{0, 0, 255, 255}));
  EXPECT_EQ(PixelBGRA(B, 1, 0), (Px{0, 255, 0, 255}));
  EXPECT_EQ(PixelBGRA(B, 0, 1), (Px{255, 0, 0, 255}));
  EXPECT_EQ(PixelBGRA(B, 1, 1), (Px{255, 255, 255, 255}));
}

}  // namespace

TEST(TIFFGraphic, BothByteOrders) {
  for (bool BigEndian : {false, true}) {
    TTIFFGraphic B = Load(BuildTiff(BigEndian, Basic(2, 2, {8, 8, 8}, 2), {kRgb}));
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    ExpectRgb2x2(B);
  }
  // 16-bit samples: a big-endian file and its little-endian twin give the high bytes.
  Bytes Le, Be;
  for (uint8_t V : kRgb) Le.insert(Le.end(), {uint8_t(V ^ 0x5A), V}), Be.insert(Be.end(), {V, uint8_t(V ^ 0x5A)});
  ExpectRgb2x2(Load(BuildTiff(false, Basic(2, 2, {16, 16, 16}, 2), {Le})));
  ExpectRgb2x2(Load(BuildTiff(true, Basic(2, 2, {16, 16, 16}, 2), {Be})));
}

TEST(TIFFGraphic, Refusals) {
  const Bytes Good = BuildTiff(false, Basic(2, 2, {8, 8, 8}, 2), {kRgb});
  struct Case {
    const char* Name;
    Bytes File;
    const char* Message;
  };
  const Case Cases[] = {
      {"version 43", BuildTiff(false, Basic(2, 2, {8, 8, 8}, 2), {kRgb}, 43), "Invalid TIFF file."},
      {"width 0", BuildTiff(false, Basic(0, 2, {8, 8, 8}, 2), {kRgb}), "Invalid TIFF file."},
      {"no height", BuildTiff(false, {{256, SHORT, {2}}}, {kRgb}), "Invalid TIFF file."},
      // Compressions other than LZW and PackBits go to libtiff, which gives the reason.
      {"compression 7", BuildTiff(false, With(Basic(2, 2, {8, 8, 8}, 2), {{259, SHORT, {7}}}), {kRgb}),
       "TIFF: Not a JPEG file: starts with 0xff 0x00"},
      {"short header", Bytes(Good.begin(), Good.begin() + 6), kStreamReadError},
      {"palette without its colour map",
       BuildTiff(false, With(Basic(2, 2, {8}, 3), {{320, SHORT, {0x100000}}}), {kRgb}), kStreamReadError},
      {"strip table past the end", BuildTiff(false, With(Basic(2, 2, {8, 8, 8}, 2), {{273, LONG, {8, 9, 10}}}), {}),
       ""},
      {"too large", BuildTiff(false, {{256, LONG, {100000}}, {257, LONG, {100000}}}, {kRgb}),
       "Picture too large: 100000 x 100000 pixels need more than 1 GiB"},
      // Large pictures whose strips cannot hold their rows: LZW, PackBits and raw data.
      {"LZW cannot fill", BuildTiff(false, With(Basic(30000, 30000, {8}, 1), {{259, SHORT, {5}}}), {Bytes(3000, 0x55)}),
       "TIFF: the strip data cannot fill a 30000 x 30000 picture."},
      {"PackBits cannot fill", BuildTiff(false, With(Basic(5000, 5000, {8}, 1), {{259, SHORT, {32773}}}), {Bytes(2000, 0x81)}),
       "TIFF: the strip data cannot fill a 5000 x 5000 picture."},
      {"raw cannot fill", BuildTiff(false, Basic(5000, 5000, {8}, 1), {Bytes(2000, 7)}),
       "TIFF: the strip data cannot fill a 5000 x 5000 picture."},
      // A row larger than all the data.
      {"one row larger than the data", BuildTiff(false, {{256, LONG, {200000000}}, {257, LONG, {1}}, {262, SHORT, {1}}}, {Bytes(100, 0)}),
       "TIFF: the strip data cannot fill a 200000000 x 1 picture."},
      // Pixels of no bits read nothing: not a blank picture of any size.
      {"0-bit samples", BuildTiff(false, Basic(30000, 5, {0}, 1), {Bytes(20, 7)}), "TIFF: pixels of 0 bits cannot be read"},
  };
  for (const Case& C : Cases) EXPECT_EQ(ErrorOf(C.File), C.Message) << C.Name;
  Bytes FarDirectory = Good;
  FarDirectory[6] = 0x70;
  EXPECT_EQ(ErrorOf(FarDirectory), kStreamReadError);
  // An entry count that the file cannot hold.
  Bytes Huge = Good;
  uint32_t Ifd = Huge[4] | Huge[5] << 8;
  Huge[Ifd] = Huge[Ifd + 1] = 0xFF;
  EXPECT_EQ(ErrorOf(Huge), kStreamReadError);
  // Offsets of the strip table itself beyond the file.
  auto F = BuildTiff(false, With(Basic(2, 2, {8, 8, 8}, 2), {{273, LONG, {8, 9}}, {279, LONG, {6, 6}}}), {});
  for (size_t i = 0; i + 12 <= F.size(); ++i)
    if (F[i] == 0x11 && F[i + 1] == 1 && F[i + 2] == 4) F[i + 8] = 0xF0, F[i + 9] = 0xFF;  // 273's offset
  EXPECT_EQ(ErrorOf(F), kStreamReadError);
}

TEST(TIFFGraphic, CompressionAbsentMeansNone) {
  TTIFFGraphic B = Load(BuildTiff(false, Basic(2, 2, {8, 8, 8}, 2), {kRgb}));
  ExpectRgb2x2(B);
}

TEST(TIFFGraphic, ExtraSamples) {
  Bytes Rgba{255, 0, 0, 10, 0, 255, 0, 20};
  TTIFFGraphic B = Load(BuildTiff(false, With(Basic(2, 1, {8, 8, 8, 8}, 2), {{338, SHORT, {2}}}), {Rgba}));
  EXPECT_EQ(B.PixelFormat(), pf32bit);
  EXPECT_EQ(PixelBGRA(B, 0, 0), (Px{0, 0, 255, 10}));
  EXPECT_EQ(PixelBGRA(B, 1, 0), (Px{0, 255, 0, 20}));
  EXPECT_EQ(Load(BuildTiff(false, Basic(2, 2, {8, 8, 8}, 2), {kRgb})).PixelFormat(), pf24bit);
}

TEST(TIFFGraphic, GreyAndPalettes) {
  auto Greys = [](const TBitmap& B) {
    std::vector<int> G;
    for (auto& E : B.Palette()) G.push_back(E.peRed);
    return G;
  };
  std::vector<int> Up, Down;
  for (int i = 0; i < 16; ++i) Up.push_back(17 * i), Down.push_back(17 * (15 - i));
  TTIFFGraphic B4 = Load(BuildTiff(false, Basic(2, 1, {4}, 1), {{0x0F}}));
  EXPECT_EQ(B4.PixelFormat(), pf4bit);
  EXPECT_EQ(Greys(B4), Up);
  EXPECT_EQ(Greys(Load(BuildTiff(false, Basic(2, 1, {4}, 0), {{0x0F}}))), Down);
  // 1-bit white is zero: index 0 is white.
  TTIFFGraphic B1 = Load(BuildTiff(false, Basic(8, 1, {1}, 0), {{0x0F}}));
  EXPECT_EQ(B1.PixelFormat(), pf1bit);
  EXPECT_EQ(PixelBGRA(B1, 0, 0), (Px{255, 255, 255, 255}));
  EXPECT_EQ(PixelBGRA(B1, 7, 0), (Px{0, 0, 0, 255}));
  // A 1-bit palette picture takes its colours from the map (16-bit values, high bytes used).
  TTIFFGraphic P1 = Load(BuildTiff(
      false, With(Basic(8, 1, {1}, 3), {{320, SHORT, {0x1100, 0xAA00, 0x2200, 0xBB00, 0x3300, 0xCCFF}}}), {{0x0F}}));
  EXPECT_EQ(PixelBGRA(P1, 0, 0), (Px{0x33, 0x22, 0x11, 255}));
  EXPECT_EQ(PixelBGRA(P1, 7, 0), (Px{0xCC, 0xBB, 0xAA, 255}));
  // Other photometric values of one colour sample get the ramp of black is zero.
  EXPECT_EQ(Greys(Load(BuildTiff(false, Basic(2, 1, {4}, 4), {{0x0F}}))), Up);
  TTIFFGraphic G8 = Load(BuildTiff(true, Basic(3, 1, {8}, 1), {{0, 77, 255}}));
  EXPECT_EQ(G8.PixelFormat(), pf8bit);
  EXPECT_EQ(G8.Palette(), GreyPalette());
  EXPECT_EQ(PixelBGRA(G8, 1, 0), (Px{77, 77, 77, 255}));
  // 16-bit grey is narrowed to the high byte, in both byte orders.
  EXPECT_EQ(PixelBGRA(Load(BuildTiff(false, Basic(1, 1, {16}, 1), {{0x34, 0x12}})), 0, 0), (Px{0x12, 0x12, 0x12, 255}));
  EXPECT_EQ(PixelBGRA(Load(BuildTiff(true, Basic(1, 1, {16}, 1), {{0x12, 0x34}})), 0, 0), (Px{0x12, 0x12, 0x12, 255}));
}

TEST(TIFFGraphic, StripRules) {
  Bytes Rows{1, 2, 3, 4, 5, 6};  // 2 x 3 grey
  auto RowsOf = [](const TBitmap& B) {
    std::vector<int> V;
    for (int y = 0; y < B.Height(); ++y)
      for (int x = 0; x < B.Width(); ++x) V.push_back(B.ScanLine(y)[x]);
    return V;
  };
  const std::vector<int> All{1, 2, 3, 4, 5, 6};
  // One strip holds every row whatever RowsPerStrip says.
  EXPECT_EQ(RowsOf(Load(BuildTiff(false, With(Basic(2, 3, {8}, 1), {{278, SHORT, {1}}}), {Rows}))), All);
  // Several strips; the last RowsPerStrip value serves the strips that have none.
  EXPECT_EQ(RowsOf(Load(BuildTiff(false, With(Basic(2, 3, {8}, 1), {{278, SHORT, {1}}}), {{1, 2}, {3, 4}, {5, 6}}))),
            All);
  EXPECT_EQ(RowsOf(Load(BuildTiff(false, With(Basic(2, 3, {8}, 1), {{278, SHORT, {2}}}), {{1, 2, 3, 4}, {5, 6}}))),
            All);
  // Short strip data: the rows it does not reach stay white, a row it reaches in part gets
  // zeros.
  // (The strip goes at the very end of the file, so that it is really cut short.)
  auto Fields = With(Basic(2, 3, {8}, 1), {{273, LONG, {0}}});
  const uint32_t End = uint32_t(BuildTiff(false, Fields, {}).size());
  Fields.back().Values = {End};
  Bytes Short = BuildTiff(false, Fields, {});
  Short.insert(Short.end(), {1, 2, 3});
  EXPECT_EQ(RowsOf(Load(Short)), (std::vector<int>{1, 2, 3, 0, 255, 255}));
  Bytes PastEnd = BuildTiff(false, With(Basic(2, 3, {8}, 1), {{273, LONG, {5000}}}), {Rows});
  EXPECT_EQ(RowsOf(Load(PastEnd)), (std::vector<int>(6, 255)));
  // Two values of BitsPerSample fit inside the entry.
  // (Grey with alpha goes through libtiff, which keeps the alpha.)
  TTIFFGraphic Two = Load(BuildTiff(true, With(Basic(2, 1, {8, 8}, 1), {{338, SHORT, {2}}}), {{9, 200, 7, 100}}));
  EXPECT_EQ(Two.PixelFormat(), pf32bit);
  EXPECT_EQ(PixelBGRA(Two, 0, 0), (Px{9, 9, 9, 200}));
}

TEST(TIFFGraphic, PhotometricVariants) {
  // YCbCr is converted (through libtiff): R = Y + 1.402 (Cr - 128), G = Y - 0.344 (Cb - 128)
  // - 0.714 (Cr - 128), B = Y + 1.772 (Cb - 128), clamped.
  TTIFFGraphic Y = Load(BuildTiff(false, With(Basic(1, 1, {8, 8, 8}, 6), {{530, SHORT, {1, 1}}}), {{10, 20, 30}}));
  EXPECT_EQ(PixelBGRA(Y, 0, 0), (Px{0, 117, 0, 255}));
  TTIFFGraphic Lab = Load(BuildTiff(false, Basic(1, 1, {8, 8, 8}, 8), {{128, 0, 0}}));
  EXPECT_EQ(PixelBGRA(Lab, 0, 0), (Px{47, 47, 47, 255}));
  TTIFFGraphic Cmyk =
      Load(BuildTiff(false, With(Basic(1, 1, {8, 8, 8, 8}, 5), {{277, SHORT, {4}}}), {{128, 64, 32, 16}}));
  EXPECT_EQ(PixelBGRA(Cmyk, 0, 0), (Px{209, 179, 119, 255}));
  // CMYK with an extra sample: the converter never writes past the bitmap row.
  TTIFFGraphic Cmyk5 = Load(BuildTiff(false, With(Basic(3, 1, {8, 8, 8, 8, 8}, 5), {{338, SHORT, {0}}}),
                                      {Bytes(15, 0)}));
  EXPECT_EQ(PixelBGRA(Cmyk5, 0, 0), (Px{255, 255, 255, 255}));
}

TEST(TIFFGraphic, Predictor) {
  // Differencing per channel; a one-pixel row is left as it is.
  TTIFFGraphic Rgb = Load(BuildTiff(false, With(Basic(2, 1, {8, 8, 8}, 2), {{317, SHORT, {2}}}), {{10, 20, 30, 1, 2, 3}}));
  EXPECT_EQ(PixelBGRA(Rgb, 1, 0), (Px{33, 22, 11, 255}));
  TTIFFGraphic One = Load(BuildTiff(false, With(Basic(1, 2, {8, 8, 8}, 2), {{317, SHORT, {2}}}), {{10, 20, 30, 1, 2, 3}}));
  EXPECT_EQ(PixelBGRA(One, 0, 0), (Px{30, 20, 10, 255}));
  EXPECT_EQ(PixelBGRA(One, 0, 1), (Px{3, 2, 1, 255}));
  // 16-bit samples are summed as numbers once their byte order is fixed: carries reach the
  // high byte, which is the one kept.
  auto Samples16 = [](bool BigEndian, std::initializer_list<uint16_t> Values) {
    Bytes B;
    for (uint16_t V : Values)
      if (BigEndian) B.insert(B.end(), {uint8_t(V >> 8), uint8_t(V)});
      else B.insert(B.end(), {uint8_t(V), uint8_t(V >> 8)});
    return B;
  };
  for (bool BigEndian : {false, true}) {
    SCOPED_TRACE(BigEndian ? "big-endian" : "little-endian");
    TTIFFGraphic Rgb16 = Load(BuildTiff(BigEndian, With(Basic(2, 1, {16, 16, 16}, 2), {{317, SHORT, {2}}}),
                                        {Samples16(BigEndian, {0x00F0, 0x1234, 0xFF00, 0x0020, 0x0100, 0x0200})}));
    EXPECT_EQ(PixelBGRA(Rgb16, 0, 0), (Px{0xFF, 0x12, 0x00, 255}));
    EXPECT_EQ(PixelBGRA(Rgb16, 1, 0), (Px{0x01, 0x13, 0x01, 255}));
    TTIFFGraphic Grey16 = Load(
        BuildTiff(BigEndian, With(Basic(3, 1, {16}, 1), {{317, SHORT, {2}}}), {Samples16(BigEndian, {0x00FF, 1, 0x7F00})}));
    EXPECT_EQ(PixelBGRA(Grey16, 1, 0), (Px{1, 1, 1, 255}));
    EXPECT_EQ(PixelBGRA(Grey16, 2, 0), (Px{0x80, 0x80, 0x80, 255}));
  }
  // 1-bit rows are shorter than a byte per pixel: differencing stays inside the row.
  Load(BuildTiff(false, With(Basic(20, 1, {1}, 1), {{317, SHORT, {2}}}), {{1, 2, 3}}));
}

TEST(TIFFGraphic, CutAndDamagedFilesFailCleanly) {
  // Every Step-th prefix, and about 64 bytes each set to 0, 0xFF and its value with the top bit
  // flipped.
  for (const auto& [Good, Step] :
       {std::pair{BuildTiff(true, With(Basic(3, 2, {8, 8, 8}, 2), {{278, SHORT, {1}}}), {Bytes(9, 40), Bytes(9, 80)}),
                  size_t(1)},
        std::pair{ReadFileBytes(TestData("tiff/hopper_lzw.tif")), size_t(997)}})
    ExpectDamageRefusedCleanly<TTIFFGraphic>(
        Good, {.Step = Step, .PatchStride = std::max<size_t>(1, Good.size() / 64), .PatchInvert = false});
}

namespace {
// LZW codes for a run of at least Count zero bytes: each code the one being defined (one byte
// longer than the last), then the longest string again once the table is full.
Bytes ZerosLzw(size_t Count) {
  std::vector<std::pair<uint32_t, int>> Codes{{256, 9}, {0, 9}};
  uint32_t Next = 258, Width = 9, Length = 1;
  for (size_t Made = 1; Made < Count; Made += Length) {
    Codes.push_back({std::min<uint32_t>(Next, 4095), int(Width)});
    if (Next == 4096) continue;  // the table is full: the same string again
    ++Length, ++Next;
    if (Next == 511 || Next == 1023 || Next == 2047) ++Width;
  }
  Codes.push_back({257, int(Width)});
  return PackCodes(Codes);
}
}  // namespace

TEST(TIFFGraphic, LargeLzwPicturesMustReallyGiveTheirRows) {
  // A 25 MB grey picture from 12 KB of codes: data that packs its rows this tightly is measured
  // before the picture is allocated.
  const auto Fields = With(Basic(5000, 5000, {8}, 1), {{259, SHORT, {5}}});
  const Bytes Zeros = ZerosLzw(25'000'000);
  ASSERT_LT(Zeros.size(), 13'000u);
  TTIFFGraphic Full = Load(BuildTiff(false, Fields, {Zeros}));
  EXPECT_EQ(PixelBGRA(Full, 4999, 4999), (Px{0, 0, 0, 255}));
  // Cut short by a quarter, it still gives far more than a sixteenth of the rows: the rest stays
  // white.
  TTIFFGraphic Cut = Load(BuildTiff(false, Fields, {Bytes(Zeros.begin(), Zeros.begin() + Zeros.size() * 3 / 4)}));
  EXPECT_EQ(PixelBGRA(Cut, 0, 0), (Px{0, 0, 0, 255}));
  EXPECT_EQ(PixelBGRA(Cut, 4999, 4999), (Px{255, 255, 255, 255}));
  // Codes whose length bound would allow the picture but which give nothing (clear codes, or an
  // early end) are refused before anything of its size is allocated.
  const std::vector<std::pair<uint32_t, int>> Clears(8000, {256, 9});
  std::vector<std::pair<uint32_t, int>> EarlyEnd{{0, 9}, {257, 9}};
  EarlyEnd.resize(8000, {0, 9});
  for (const auto& Codes : {Clears, EarlyEnd})
    EXPECT_EQ(ErrorOf(BuildTiff(false, Fields, {PackCodes(Codes)})), "TIFF: the strip data cannot fill a 5000 x 5000 picture.");
  // Ten strips of 500 rows that all read one block of codes: each byte of the file counts once.
  const Bytes Tenth = ZerosLzw(2'500'000);
  const auto Shared = With(Fields, {{273, LONG, std::vector<uint32_t>(10, 8)},
                                    {278, LONG, {500}},
                                    {279, LONG, std::vector<uint32_t>(10, uint32_t(Tenth.size()))}});
  EXPECT_EQ(ErrorOf(BuildTiff(false, Shared, {Tenth})), "TIFF: the strip data cannot fill a 5000 x 5000 picture.");
}
