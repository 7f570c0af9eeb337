#include <gtest/gtest.h>

#include <vector>

#include "formats/PCXGraphic.h"
#include "platform/Beep.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;
using Bytes = std::vector<uint8_t>;

namespace {

struct THeader {
  uint8_t Id = 10, Version = 5, Encoding = 0, Bits = 8;
  int Width = 1, Height = 1;
  uint8_t Planes = 1;
  int BytesPerLine = 1;
  int Kind = 1;
  int Left = 0, Top = 0;
};

// A 128-byte header (16-colour palette entry i = i, 2i, 3i) followed by the data.
Bytes MakePcx(const THeader& H, const Bytes& Data) {
  Bytes B(128, 0);
  B[0] = H.Id, B[1] = H.Version, B[2] = H.Encoding, B[3] = H.Bits;
  auto Put16 = [&](int At, int V) { B[At] = uint8_t(V), B[At + 1] = uint8_t(V >> 8); };
  Put16(4, H.Left), Put16(6, H.Top), Put16(8, H.Left + H.Width - 1), Put16(10, H.Top + H.Height - 1);
  for (int i = 0; i < 16; ++i)
    B[16 + 3 * i] = uint8_t(i), B[17 + 3 * i] = uint8_t(2 * i), B[18 + 3 * i] = uint8_t(3 * i);
  B[65] = H.Planes;
  Put16(66, H.BytesPerLine);
  Put16(68, H.Kind);
  B.insert(B.end(), Data.begin(), Data.end());
  return B;
}

// The 769-byte palette block: marker 12, entry i = (255 - i, i, 7).
Bytes PaletteBlock(uint8_t Marker = 12) {
  Bytes B{Marker};
  for (int i = 0; i < 256; ++i) B.insert(B.end(), {uint8_t(255 - i), uint8_t(i), 7});
  return B;
}

int GBeeps = 0;
void CountBeep() { ++GBeeps; }

}  // namespace

TEST(PCXGraphic, OneBitRowsCopyTheirWholeBytes) {
  // 10 pixels wide: 2 bytes per row, so the last two pixels come through.
  auto P = LoadOk<TPCXGraphic>(
      MakePcx({.Bits = 1, .Width = 10, .Height = 2, .BytesPerLine = 2}, {0xA5, 0xC0, 0x00, 0x40}));
  EXPECT_EQ(P.PixelFormat(), pf1bit);
  EXPECT_EQ(P.Width(), 10);
  EXPECT_EQ(ScanLineBytes(P, 0, 2), (Bytes{0xA5, 0xC0}));
  EXPECT_EQ(ScanLineBytes(P, 1, 2), (Bytes{0x00, 0x40}));
  EXPECT_EQ(P.Palette(), (TPalette{{0, 0, 0, 0}, {255, 255, 255, 0}}));
}

TEST(PCXGraphic, FourPlanesMakeFourBitPixels) {
  // 12 pixels, 2 bytes per plane line. Plane bytes 0x80, 0x00, 0x00, 0x80 (planes 0 to 3):
  // the first pixel is 9. In the second byte of every plane, pixel 8 has all four bits (15).
  THeader H{.Bits = 1, .Width = 12, .Planes = 4, .BytesPerLine = 2};
  auto P = LoadOk<TPCXGraphic>(MakePcx(H, {0x80, 0x80, 0x00, 0x80, 0x00, 0x80, 0x80, 0xFF}));
  EXPECT_EQ(P.PixelFormat(), pf4bit);
  EXPECT_EQ(ScanLineBytes(P, 0, 6), (Bytes{0x90, 0x00, 0x00, 0x00, 0xF8, 0x88}));
  EXPECT_EQ(P.Palette()[9], (TPaletteEntry{9, 18, 27, 0}));  // the header's palette
  H.Kind = 2;                                                // grey: entry i = 16 i
  EXPECT_EQ(LoadOk<TPCXGraphic>(MakePcx(H, Bytes(8, 0))).Palette()[9], (TPaletteEntry{144, 144, 144, 0}));
  H.Version = 3;  // the standard 16 colours, whatever the header holds
  EXPECT_EQ(LoadOk<TPCXGraphic>(MakePcx(H, Bytes(8, 0))).Palette()[9], (TPaletteEntry{255, 0, 0, 0}));
}

TEST(PCXGraphic, ThreePlanesBecomeBlueGreenRed) {
  // A stored line holds the reds, then the greens, then the blues. No palette is read: the
  // data is shorter than 769 bytes and still all pixel data.
  auto P = LoadOk<TPCXGraphic>(MakePcx({.Width = 2, .Planes = 3, .BytesPerLine = 2}, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(P.PixelFormat(), pf24bit);
  EXPECT_EQ(ScanLineBytes(P, 0, 6), (Bytes{5, 3, 1, 6, 4, 2}));
}

TEST(PCXGraphic, EightBitPalettes) {
  SetBeepHandler(CountBeep);
  const THeader Grey{.Width = 2, .BytesPerLine = 2, .Kind = 2};
  Bytes WithBlock = PaletteBlock();
  WithBlock.insert(WithBlock.begin(), {4, 5});
  // The block wins over the grey kind.
  auto P = LoadOk<TPCXGraphic>(MakePcx(Grey, WithBlock));
  EXPECT_EQ(ScanLineBytes(P, 0, 2), (Bytes{4, 5}));
  EXPECT_EQ(P.Palette()[4], (TPaletteEntry{251, 4, 7, 0}));
  // No marker: the grey kind gives the grey ramp.
  WithBlock[2] = 11;
  GBeeps = 0;
  EXPECT_EQ(LoadOk<TPCXGraphic>(MakePcx(Grey, WithBlock)).Palette()[200], (TPaletteEntry{200, 200, 200, 0}));
  EXPECT_EQ(GBeeps, 0);
  // Neither: a warning beep, and the grey ramp.
  THeader Neither = Grey;
  Neither.Kind = 1;
  EXPECT_EQ(LoadOk<TPCXGraphic>(MakePcx(Neither, WithBlock)).Palette()[7], (TPaletteEntry{7, 7, 7, 0}));
  EXPECT_EQ(GBeeps, 1);
  // Version 3: the 16 standard colours.
  Neither.Version = 3;
  const TPalette Standard = LoadOk<TPCXGraphic>(MakePcx(Neither, WithBlock)).Palette();
  ASSERT_EQ(Standard.size(), 16u);
  EXPECT_EQ(Standard[8], (TPaletteEntry{192, 192, 192, 0}));
  SetBeepHandler(nullptr);
}

TEST(PCXGraphic, RunsCrossLineBoundaries) {
  // 3 x 2 pixels, 4 bytes per line: one run of 6 sevens covers line 0 and half of line 1.
  Bytes Data{0xC6, 7, 8, 0xC1, 0xC9};
  Bytes Block = PaletteBlock();
  Data.insert(Data.end(), Block.begin(), Block.end());
  auto P = LoadOk<TPCXGraphic>(MakePcx({.Encoding = 1, .Width = 3, .Height = 2, .BytesPerLine = 4}, Data));
  EXPECT_EQ(ScanLineBytes(P, 0, 3), (Bytes{7, 7, 7}));
  EXPECT_EQ(ScanLineBytes(P, 1, 3), (Bytes{7, 7, 8}));
}

TEST(PCXGraphic, RowsWiderThanTheirLinesBorrowFromTheLinesAfter) {
  // 4 x 3 pixels of 2 bytes per line: each row takes its own line and the next; the last row
  // reads zeros past the picture's 6 data bytes (the bytes after them are not pixel data).
  Bytes Stored{1, 2, 3, 4, 5, 6, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
  Bytes Coded{0xC3, 9, 4, 5, 6, 0xC9, 0x11};  // a run of three 9s crosses the first line's end
  const struct {
    uint8_t Encoding;
    Bytes Data;
    std::vector<Bytes> Rows;
  } Cases[] = {{0, Stored, {{1, 2, 3, 4}, {3, 4, 5, 6}, {5, 6, 0, 0}}},
               {1, Coded, {{9, 9, 9, 4}, {9, 4, 5, 6}, {5, 6, 0, 0}}}};
  const Bytes Block = PaletteBlock();
  for (const auto& C : Cases) {
    Bytes Data = C.Data;
    Data.insert(Data.end(), Block.begin(), Block.end());
    auto P = LoadOk<TPCXGraphic>(MakePcx({.Encoding = C.Encoding, .Width = 4, .Height = 3, .BytesPerLine = 2}, Data));
    for (int y = 0; y < 3; ++y) EXPECT_EQ(ScanLineBytes(P, y, 4), C.Rows[size_t(y)]) << int(C.Encoding) << " row " << y;
  }
}

TEST(PCXGraphic, WindowSetsTheSize) {
  auto P = LoadOk<TPCXGraphic>(
      MakePcx({.Bits = 1, .Width = 100, .Height = 50, .BytesPerLine = 13, .Left = 0, .Top = 0}, Bytes(13 * 50, 0)));
  EXPECT_EQ(P.Width(), 100);
  EXPECT_EQ(P.Height(), 50);
  P = LoadOk<TPCXGraphic>(MakePcx({.Bits = 1, .Width = 8, .Height = 1, .Left = 300, .Top = 20}, {0xFF}));
  EXPECT_EQ(P.Width(), 8);
}

TEST(PCXGraphic, RefusesWithClearMessages) {
  const THeader Good{.Bits = 1, .Width = 8, .Height = 2};
  const Bytes Data{0x12, 0x34};
  struct Case {
    Bytes File;
    const char* Message;
  };
  Bytes BadId = MakePcx(Good, Data), BadFormat = MakePcx(Good, Data), Inverted = MakePcx(Good, Data);
  BadId[0] = 11;
  BadFormat[3] = 2;
  Inverted[8] = 0, Inverted[9] = 0, Inverted[4] = 5;  // right 0 < left 5
  Bytes Upside = MakePcx(Good, Data);
  Upside[6] = 9;  // top 9 > bottom 1
  const Bytes Whole = MakePcx(Good, Data);
  const Case Cases[] = {
      {BadId, "Not a PCX or SCR file."},
      {{}, "Not a PCX or SCR file."},
      {BadFormat, "PCX: wrong pixel format"},
      {Inverted, "PCX: invalid picture window."},
      {Upside, "PCX: invalid picture window."},
      {Bytes(Whole.begin(), Whole.begin() + 100), "PCX: file shorter than its header."},
      {MakePcx(Good, {0x12}), "PCX: pixel data too short for the picture."},
      {MakePcx({.Encoding = 1, .Bits = 1, .Width = 8, .Height = 2}, {0xC1, 0x12}),
       "PCX: pixel data too short for the picture."},
      // 8-bit: the last 769 bytes are the palette block, so 700 bytes hold no pixel data.
      {MakePcx({.Width = 8, .BytesPerLine = 8}, Bytes(700, 0)), "PCX: pixel data too short for the picture."},
      // A huge picture from a tiny file is refused before it is allocated.
      {MakePcx({.Encoding = 1, .Width = 20000, .Height = 20000, .BytesPerLine = 20000}, Bytes(800, 0xFF)),
       "PCX: pixel data too short for the picture."},
      // Lines of no bytes fill nothing, however much the rows borrow from the next line.
      {MakePcx({.Encoding = 1, .Width = 2000, .Height = 2000, .Planes = 3, .BytesPerLine = 0}, Bytes(800, 0xC1)),
       "PCX: pixel data too short for the picture."},
  };
  for (const Case& C : Cases) EXPECT_EQ(LoadError<TPCXGraphic>(C.File), C.Message);
}

TEST(PCXGraphic, SavesNothing) {
  auto P = LoadOk<TPCXGraphic>(MakePcx({.Bits = 1, .Width = 8}, {0xFF}));
  TMemoryStream Out;
  P.SaveToStream(Out);
  EXPECT_EQ(Out.Size(), 0);
}

TEST(PCXGraphic, DamagedFilesFailCleanly) {
  ExpectDamageRefusedCleanly<TPCXGraphic>(
      MakePcx({.Encoding = 1, .Bits = 1, .Width = 9, .Height = 2, .Planes = 4, .BytesPerLine = 1}, {0xC8, 0x55}),
      {.PatchStride = 1});
  ExpectDamageRefusedCleanly<TPCXGraphic>(ReadFileBytes(TestData("pcx/pil184.pcx")), {.Step = 37, .PatchStride = 37});
}

TEST(PCXGraphic, SharedSamples) {
  ExpectSameAsPillow<TPCXGraphic>(std::vector{TestData("pcx/odd_stride.pcx"), TestData("pcx/pil184.pcx")});
  // 8-bit data that ends inside what would be the palette block.
  EXPECT_EQ(LoadError<TPCXGraphic>(ReadFileBytes(TestData("pcx/01r_00.pcx"))),
            "PCX: pixel data too short for the picture.");
  EXPECT_EQ(LoadError<TPCXGraphic>(ReadFileBytes(TestData("pcx/ossfuzz-4836216264589312.pcx"))),
            "PCX: wrong pixel format");
  // One pixel whose planes 0 and 1 are set: index 3, the header's red. (Pillow takes plane 0
  // as the highest bit and reads black here.)
  TPCXGraphic P;
  P.LoadFromFile(TestData("pcx/p_4_planes.pcx"));
  EXPECT_EQ(P.ScanLine(0)[0] >> 4, 3);
  EXPECT_EQ(P.Palette()[3], (TPaletteEntry{255, 0, 0, 0}));
}

TEST(PCXGraphic, FilesOfNetpbmAndImageMagickShowTheSourcePixels) {
  TTempDir Tmp;
  const auto Q = [&](const char* Name) { return ShellQuote((Tmp / Name).string()); };
  const std::string Src = TestData("pnm/hopper.ppm").string(), S = ShellQuote(Src);
  // netpbm: 16 colours (four bit planes), 200 colours (8 bits with the palette block), full
  // colour (three planes) and black and white (one bit). ImageMagick: full colour.
  const std::string Commands = "pnmquant 16 " + S + " > " + Q("q16.ppm") + " && ppmtopcx " + Q("q16.ppm") + " > " +
                               Q("p4.pcx") + " && pnmquant 200 " + S + " > " + Q("q200.ppm") + " && ppmtopcx " +
                               Q("q200.ppm") + " > " + Q("p8.pcx") + " && ppmtopcx -24bit " + S + " > " + Q("p24.pcx") +
                               " && ppmtopgm " + S + " | pgmtopbm > " + Q("bw.pbm") + " && ppmtopcx " + Q("bw.pbm") +
                               " > " + Q("p1.pcx") + " && convert " + S + " " + Q("im.pcx");
  ASSERT_EQ(RunCommand("(" + Commands + ")"), 0) << Commands;
  const std::pair<const char*, TPixelFormat> Formats[] = {
      {"p4.pcx", pf4bit}, {"p8.pcx", pf8bit}, {"p24.pcx", pf24bit}, {"p1.pcx", pf1bit}, {"im.pcx", pf24bit}};
  for (auto [Name, Format] : Formats) {
    TPCXGraphic G;
    G.LoadFromFile(Tmp / Name);
    EXPECT_EQ(G.PixelFormat(), Format) << Name;
  }
  ExpectSameAsPillow<TPCXGraphic>({{Tmp / "p4.pcx", Tmp / "q16.ppm"},
                                   {Tmp / "p8.pcx", Tmp / "q200.ppm"},
                                   {Tmp / "p24.pcx", Src},
                                   {Tmp / "p1.pcx", Tmp / "bw.pbm"},
                                   {Tmp / "im.pcx", Src}});
}
