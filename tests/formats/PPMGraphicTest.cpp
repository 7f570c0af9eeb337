#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/PPMGraphic.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;
using Bytes = std::vector<uint8_t>;

namespace {
Bytes Text(const std::string& S) { return Bytes(S.begin(), S.end()); }
TPPMGraphic Load(const std::string& S) { return LoadOrThrow<TPPMGraphic>(Text(S)); }
}  // namespace

TEST(PPMGraphic, KindsAndTheirPixels) {
  auto P1 = Load("P1\n10 1\n1 0 1 0 1 0 1 0 1 1\n");
  EXPECT_EQ(P1.PixelFormat(), pf1bit);
  EXPECT_EQ(ScanLineBytes(P1, 0, 2), (Bytes{0xAA, 0xC0}));  // leftover pixels land in the top bits
  EXPECT_EQ(P1.Palette(), (TPalette{{255, 255, 255, 0}, {0, 0, 0, 0}}));
  auto P2 = Load("P2 # grey\n3 1 255\n300 7 255\n");
  EXPECT_EQ(P2.PixelFormat(), pf8bit);
  EXPECT_EQ(ScanLineBytes(P2, 0, 3), (Bytes{44, 7, 255}));  // 300 keeps its low 8 bits
  EXPECT_EQ(P2.Palette(), GreyPalette());
  EXPECT_EQ(ScanLineBytes(Load("P3\n1 1\n255\n1 2 3\n"), 0, 3), (Bytes{3, 2, 1}));
  // P4 ten pixels wide: two bytes per row, copied as stored.
  EXPECT_EQ(ScanLineBytes(Load("P4\n10 2\n\xAA\xC0\x01\x02"), 1, 2), (Bytes{0x01, 0x02}));
  // P5 with maximum 15 scales its values to 0..255, rounded.
  auto P5 = LoadOrThrow<TPPMGraphic>({'P', '5', '\n', '3', ' ', '1', '\n', '1', '5', '\n', 0, 15, 7});
  EXPECT_EQ(ScanLineBytes(P5, 0, 3), (Bytes{0, 255, 119}));
  auto P6 = Load("P6\n2 1\n255\nabcdef");
  EXPECT_EQ(P6.PixelFormat(), pf24bit);
  EXPECT_EQ(ScanLineBytes(P6, 0, 6), (Bytes{'c', 'b', 'a', 'f', 'e', 'd'}));
}

TEST(PPMGraphic, NumberAndCommentRules) {
  // Two comment lines in a row, the second holding 55: both are skipped.
  EXPECT_EQ(Load("P2\n# one\n# 55\n2 1\n255\n1 2\n").Width(), 2);
  // A "#" right after a number's last digit ends it and is consumed with it; the rest of that
  // line is data: 9 becomes the maximum and 255 the first pixel (above the maximum: white).
  EXPECT_EQ(ScanLineBytes(Load("P2\n3 1#x 9\n255 1 2 3\n"), 0, 3), (Bytes{255, 28, 57}));
  // P1 digits are single pixels, with or without separators; comments may stand between them.
  EXPECT_EQ(ScanLineBytes(Load("P1\n3 1\n010 1 0\n"), 0, 1), (Bytes{0x40}));
  EXPECT_EQ(ScanLineBytes(Load("P1\n10 1\n01 # x\n1 0110 11 1\n"), 0, 2), (Bytes{0x6D, 0xC0}));
  // The numbers on the magic's own line are ignored: the width comes from the next line.
  EXPECT_EQ(Load("P6 3 2 255\n1 1\n255\nabc").Width(), 1);
  // A carriage return ending the first block leaves its line feed to the number read.
  std::string Split = "P5" + std::string(4093, ' ') + "\r\n2 1 255\n\x05\x06";
  ASSERT_EQ(Split[4095], '\r');
  auto G = Load(Split);
  EXPECT_EQ(ScanLineBytes(G, 0, 2), (Bytes{5, 6}));
  // Carriage return and line feed as one line end; CR alone too.
  EXPECT_EQ(Load("P2\r\n1 1\r255\r9 ").ScanLine(0)[0], 9);
}

TEST(PPMGraphic, MaximumValuesScaleToBytes) {
  // v * 255 / maximum, rounded (30 of 100 is 76.5); above the maximum white.
  EXPECT_EQ(ScanLineBytes(Load("P2\n4 1\n100\n0 30 100 101\n"), 0, 4), (Bytes{0, 77, 255, 255}));
  // Above 255 binary samples take two bytes, the high byte first.
  EXPECT_EQ(ScanLineBytes(LoadOrThrow<TPPMGraphic>(Text(std::string("P5\n3 1\n65535\n\xFF\xFF\x80\x00\x00\xFF", 19))), 0, 3),
            (Bytes{255, 128, 1}));
  EXPECT_EQ(ScanLineBytes(LoadOrThrow<TPPMGraphic>(Text(std::string("P6\n1 1\n1000\n\x03\xE8\x00\x00\x01\xF4", 18))), 0, 3),
            (Bytes{128, 0, 255}));
  for (const char* Bad : {"P2\n1 1\n0\n0\n", "P5\n1 1\n65536\n\0\0"})
    EXPECT_EQ(LoadError<TPPMGraphic>(Text(Bad)).rfind("PPM: invalid maximum value", 0), 0u) << Bad;
  // Files netpbm wrote at other depths, and plain bitmap digits without separators.
  ExpectSameAsPillow<TPPMGraphic>({Fixture("pnm/rgb-maxval1000.ppm"), Fixture("pnm/grey-maxval15.pgm"),
                                   Fixture("pnm/rgb-maxval65535-plain.ppm"), Fixture("pnm/text-plain.pbm")});
}

// Every 16-bit value once, as red, green and blue of rows whose width (37) leaves tails for
// loops that take several pixels or samples at a time: scaled rounded and put in blue-green-red
// order. 8-bit rows of the same width only swap red and blue.
TEST(PPMGraphic, EverySampleValueOfWideRows) {
  const int Width = 37, Height = (65536 / 3 + Width) / Width;
  for (const int Bytes16 : {2, 1}) {
    std::string File = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n" +
                       (Bytes16 == 2 ? "65535\n" : "255\n");
    auto Value = [&](size_t i) { return uint32_t(Bytes16 == 2 ? i % 65536 : i * 7 % 256); };
    for (size_t i = 0; i < size_t(3 * Width * Height); ++i) {
      if (Bytes16 == 2) File += char(Value(i) >> 8);
      File += char(Value(i) & 0xFF);
    }
    const TPPMGraphic G = Load(File);
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x)
        for (int c = 0; c < 3; ++c) {
          const uint32_t V = Value(3 * (size_t(y) * Width + x) + size_t(2 - c));
          ASSERT_EQ(G.ScanLine(y)[3 * x + c], Bytes16 == 2 ? (V * 255 + 32767) / 65535 : V) << x << ", " << y;
        }
  }
}

TEST(PPMGraphic, UnknownKindsGiveAnEmptyPicture) {
  for (const char* Magic : {"P7\n1 1\n", "P0\n", "P9\n"}) {
    auto P = Load(Magic);
    EXPECT_EQ(P.Width(), 0) << Magic;
    EXPECT_EQ(P.Height(), 0) << Magic;
  }
}

TEST(PPMGraphic, RefusesWithClearMessages) {
  struct Case {
    std::string File, Message;
  };
  const Case Cases[] = {
      {"X6\n1 1\n255\nabc", "Not a valid ppm file."},
      {"\nP6\n1 1\n255\nabc", "Not a valid ppm file."},
      {"Px\n1 1\n", "'x' is not a valid integer value"},
      {"P\n1 1\n", "'' is not a valid integer value"},
      {"", "PPM: Stream read error."},
      {"P6\n2 1\n255\nabcde", "PPM: Stream read error."},  // one byte short
      {"P5\n2 1", "PPM: Stream read error."},              // the height has no end
      // Numbers running out inside the last, partly filled block.
      {"P2\n2 1\n255\n5   ", "PPM: Stream read error."},
      {"P1\n4 1\n1 0\n", "PPM: Stream read error."},
      // A huge picture in a tiny file is refused before it is allocated.
      {"P5\n20000 20000\n255\nabc", "PPM: Stream read error."},
      // "-" is no digit; numbers wrap like 32-bit integers, so this width is -3.
      {"P5\n4294967293 2\n255\nabcdef", "Invalid picture size"},
      // A bitmap width whose byte count would wrap in 32 bits.
      {"P4\n2147483647 1\n\xFF\xFF", "PPM: Stream read error."},
      {"P5\n0 2147483647\n255\n", "Picture has no pixels: 0 x 2147483647"},
      {"P6\n3 0\n255\n", "Picture has no pixels: 3 x 0"},
  };
  for (const Case& C : Cases) EXPECT_EQ(LoadError<TPPMGraphic>(Text(C.File)), C.Message) << C.File;
}

TEST(PPMGraphic, DamagedFilesFailCleanly) {
  for (const char* Plain :
       {"P3\n# c\n2 2\n255\n1 2 3 4 5 6\n7 8 9 10 11 12\n", "P1\n9 2\n1 0 1 0 1 0 1 0 1\n0 1 0 1 0 1 0 1 0\n"})
    ExpectDamageRefusedCleanly<TPPMGraphic>(Text(Plain), {.PatchStride = 1});
  ExpectDamageRefusedCleanly<TPPMGraphic>(ReadFileBytes(TestData("pnm/hopper_8bit.ppm")),
                                          {.Step = 331, .PatchStride = 331});
}

TEST(PPMGraphic, SharedSamples) {
  std::vector<std::filesystem::path> Files;
  for (const char* Name : {"hopper.ppm", "hopper_8bit.ppm", "hopper_8bit.pgm", "hopper_1bit.pbm",
                           "hopper_8bit_plain.pgm", "hopper_8bit_plain.ppm", "hopper_1bit_plain.pbm"})
    Files.push_back(TestData("pnm") / Name);
  ExpectSameAsPillow<TPPMGraphic>(Files);
  // A 16-bit grey map: each big-endian sample scaled from 0..65535, for every pixel.
  const Bytes Sixteen = ReadFileBytes(TestData("pnm/hopper_16bit.pgm"));
  TPPMGraphic G;
  G.LoadFromFile(TestData("pnm/hopper_16bit.pgm"));
  const size_t Start = Sixteen.size() - 2 * 128 * 128;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const size_t i = Start + 2 * (size_t(y) * 128 + x);
      const uint32_t V = uint32_t(Sixteen[i]) << 8 | Sixteen[i + 1];
      ASSERT_EQ(G.ScanLine(y)[x], (V * 255 + 32767) / 65535) << x << ", " << y;
    }
  EXPECT_EQ(LoadError<TPPMGraphic>(ReadFileBytes(TestData("pnm/courB08.pbm"))), "Not a valid ppm file.");  // a PNG
  EXPECT_EQ(LoadError<TPPMGraphic>(ReadFileBytes(TestData("pnm/negative_size.ppm"))), "PPM: Stream read error.");
}

TEST(PPMGraphic, PlainFilesOfNetpbmShowTheSourcePixels) {
  TTempDir Tmp;
  const std::string Src = TestData("pnm/hopper.ppm").string(), Grey = TestData("pnm/hopper_8bit.pgm").string();
  const std::string Commands = "pnmtoplainpnm " + ShellQuote(Src) + " > " + ShellQuote((Tmp / "plain.ppm").string()) +
                               " && pnmtoplainpnm " + ShellQuote(Grey) + " > " +
                               ShellQuote((Tmp / "plain.pgm").string());
  ASSERT_EQ(RunCommand("(" + Commands + ")"), 0) << Commands;
  ExpectSameAsPillow<TPPMGraphic>({{Tmp / "plain.ppm", Src}, {Tmp / "plain.pgm", Grey}});
}
