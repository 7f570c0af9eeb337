#include <gtest/gtest.h>

#include <vector>

#include "formats/SGIGraphic.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;
using Bytes = std::vector<uint8_t>;

namespace {

// Overwrites bytes in place, high byte first, so the buffer must already reach At + 1; nothing
// here grows it.
void Put16(Bytes& B, size_t At, unsigned V) { B[At] = uint8_t(V >> 8), B[At + 1] = uint8_t(V); }
void Put32(Bytes& B, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + i] = uint8_t(V >> (24 - 8 * i));
}

// The casts come before the shifts because a byte would otherwise be promoted to int, where a
// value of 0x80 or more shifted by 24 does not fit.
uint32_t Get32(const Bytes& B, size_t At) {
  return uint32_t(B[At]) << 24 | uint32_t(B[At + 1]) << 16 | uint32_t(B[At + 2]) << 8 | B[At + 3];
}

// Gives the header alone. Callers append the sample data themselves, or leave it out to get a file
// whose planes are missing.
Bytes Header(bool Coded, int SampleBytes, int Width, int Height, int Channels, int Dimension = 3) {
  Bytes B(512, 0);
  Put16(B, 0, 474);
  B[2] = Coded ? 1 : 0;
  B[3] = uint8_t(SampleBytes);
  Put16(B, 4, unsigned(Dimension));
  Put16(B, 6, unsigned(Width)), Put16(B, 8, unsigned(Height)), Put16(B, 10, unsigned(Channels));
  return B;
}

// A coded file whose lines (channel k, file line y at k x height + y) are given, stored after
// the tables in order. Lengths are in bytes.
Bytes Coded(int SampleBytes, int Width, int Height, int Channels, const std::vector<Bytes>& Lines) {
  Bytes B = Header(true, SampleBytes, Width, Height, Channels);
  const size_t Tables = B.size();
  // Two tables of 4-byte entries, all starts and then all lengths, hence 8 bytes a line. They are
  // sized before any line is appended, so the starts recorded below already count them: with one
  // line the tables take 512 to 519 and the line starts at 520.
  B.resize(Tables + 8 * Lines.size());
  for (size_t i = 0; i < Lines.size(); ++i) {
    // The start is the buffer size before the insert, so this must run ahead of it.
    Put32(B, Tables + 4 * i, uint32_t(B.size()));
    Put32(B, Tables + 4 * Lines.size() + 4 * i, uint32_t(Lines[i].size()));
    B.insert(B.end(), Lines[i].begin(), Lines[i].end());
  }
  return B;
}


}  // namespace

TEST(SGIGraphic, VerbatimPlanesBottomUpToBlueGreenRed) {
  // 2 x 2, planes red, green, blue; file line 0 is the bottom row. The dimension field (2
  // here) is not consulted.
  Bytes F = Header(false, 1, 2, 2, 3, 2);
  F.insert(F.end(), {1, 2, 3, 4, /*green*/ 11, 12, 13, 14, /*blue*/ 21, 22, 23, 24});
  auto S = LoadOrThrow<TSGIGraphic>(F);
  EXPECT_EQ(S.PixelFormat(), pf24bit);
  EXPECT_EQ(ScanLineBytes(S, 1, 6), (Bytes{21, 11, 1, 22, 12, 2}));
  EXPECT_EQ(ScanLineBytes(S, 0, 6), (Bytes{23, 13, 3, 24, 14, 4}));
}

TEST(SGIGraphic, ChannelCountsChooseTheFormat) {
  Bytes Four = Header(false, 1, 1, 1, 4);
  Four.insert(Four.end(), {1, 2, 3, 4});
  auto S = LoadOrThrow<TSGIGraphic>(Four);
  EXPECT_EQ(S.PixelFormat(), pf32bit);
  EXPECT_EQ(ScanLineBytes(S, 0, 4), (Bytes{3, 2, 1, 4}));
  // One or two channels: grey from channel 0; channel 1 is never read.
  for (int Channels : {1, 2, 5}) {
    // The data is two bytes, one plane, whatever channel count the header gives. A reader that
    // fetched a further plane would run past the end of the file.
    Bytes F = Header(false, 1, 2, 1, Channels);
    F.insert(F.end(), {7, 9});
    auto G = LoadOrThrow<TSGIGraphic>(F);
    EXPECT_EQ(G.PixelFormat(), pf8bit);
    EXPECT_EQ(ScanLineBytes(G, 0, 2), (Bytes{7, 9}));
    EXPECT_EQ(G.Palette(), GreyPalette());
  }
}

TEST(SGIGraphic, SixteenBitSamplesKeepTheirHighByte) {
  // Verbatim: big-endian samples.
  Bytes V = Header(false, 2, 2, 1, 1);
  V.insert(V.end(), {0x12, 0x34, 0xAB, 0xCD});
  EXPECT_EQ(ScanLineBytes(LoadOrThrow<TSGIGraphic>(V), 0, 2), (Bytes{0x12, 0xAB}));
  // Coded, 3 channels, 3 x 2: runs and literals of 16-bit words, each line ending in 0x0000.
  const std::vector<Bytes> Lines = {{0, 0x03, 0x10, 0xFF, 0, 0},                 // red, file line 0: 0x10 x 3
                                    {0, 0x83, 0x20, 1, 0x21, 2, 0x22, 3, 0, 0},  // red, file line 1: literals
                                    {0, 0x03, 0x30, 0, 0, 0},
                                    {0, 0x03, 0x40, 0, 0, 0},
                                    {0, 0x03, 0x50, 0, 0, 0},
                                    {0, 0x03, 0x60, 0, 0, 0}};
  auto S = LoadOrThrow<TSGIGraphic>(Coded(2, 3, 2, 3, Lines));
  EXPECT_EQ(ScanLineBytes(S, 1, 9), (Bytes{0x50, 0x30, 0x10, 0x50, 0x30, 0x10, 0x50, 0x30, 0x10}));
  EXPECT_EQ(ScanLineBytes(S, 0, 9), (Bytes{0x60, 0x40, 0x20, 0x60, 0x40, 0x21, 0x60, 0x40, 0x22}));
}

TEST(SGIGraphic, CodedLinesMayLieAnywhereAndBeShared) {
  // 2 x 4 grey: file lines 0 and 2 share one coded line, line 1 points back before it and
  // line 3 lies far behind a gap, so the lines are fetched out of order and far apart.
  Bytes F = Header(true, 1, 2, 4, 1);
  const size_t Tables = F.size();
  // Four starts and four lengths of 4 bytes each; the lengths begin 16 bytes in.
  F.resize(Tables + 32);
  const auto Line = [&](int y, const Bytes& L) {
    Put32(F, Tables + 4 * size_t(y), uint32_t(F.size()));
    Put32(F, Tables + 16 + 4 * size_t(y), uint32_t(L.size()));
    F.insert(F.end(), L.begin(), L.end());
  };
  Line(1, {0x02, 7, 0});
  Line(0, {0x82, 1, 2, 0});
  Put32(F, Tables + 8, Get32(F, Tables)), Put32(F, Tables + 24, 4);
  F.resize(F.size() + 600000, 0);
  Line(3, {0x81, 9, 0x01, 8, 0});
  auto G = LoadOrThrow<TSGIGraphic>(F);
  EXPECT_EQ(ScanLineBytes(G, 3, 2), (Bytes{1, 2}));
  EXPECT_EQ(ScanLineBytes(G, 2, 2), (Bytes{7, 7}));
  EXPECT_EQ(ScanLineBytes(G, 1, 2), (Bytes{1, 2}));
  EXPECT_EQ(ScanLineBytes(G, 0, 2), (Bytes{9, 8}));
}

TEST(SGIGraphic, LineStartsCountFromWhereThePictureBegins) {
  Bytes Picture = Coded(1, 2, 1, 1, {{0x82, 5, 6, 0}});
  Bytes Stream(100, 0xEE);
  Stream.insert(Stream.end(), Picture.begin(), Picture.end());
  TMemoryStream S(Stream);
  // The picture's start table says 520, which is stream position 620 here. A reader that took it
  // as a position in the whole stream would land in the wrong place.
  S.SetPosition(100);
  TSGIGraphic G;
  G.LoadFromStream(S);
  EXPECT_EQ(ScanLineBytes(G, 0, 2), (Bytes{5, 6}));
}

TEST(SGIGraphic, RefusesWithClearMessages) {
  Bytes BadMagic = Header(false, 1, 1, 1, 1);
  BadMagic[1] = 0;
  // One sample byte completes the 1 x 1 picture, leaving the altered second byte as the only
  // reason to refuse it.
  BadMagic.push_back(0);
  Bytes ThreeBytes = Header(false, 3, 1, 1, 1);
  ThreeBytes.insert(ThreeBytes.end(), 3, 0);
  Bytes Outside = Coded(1, 2, 1, 1, {{0x02, 5, 0}});
  // Offset 512 holds the single start entry; the whole file is only 523 bytes long.
  Put32(Outside, 512, 600);                                          // line start past the end
  Bytes LongLength = Coded(1, 2, 1, 1, {{0x02, 5, 0, 0, 0, 0, 0}});  // 7 bytes > 3 x width
  struct Case {
    Bytes File;
    const char* Message;
  };
  const Case Cases[] = {
      {BadMagic, "Not a valid sgi, bw or rgb(a) image."},
      {{0x01}, "Not a valid sgi, bw or rgb(a) image."},
      {ThreeBytes, "SGI: bytes per channel must be 1 or 2."},
      {Outside, "SGI: line data lies outside the file."},
      {Header(false, 1, 4, 4, 3), "SGI: line data lies outside the file."},  // planes missing
      {LongLength, "SGI: coded line longer than its line buffer."},
      {Coded(1, 2, 1, 1, {{0x03, 5, 0}}), "SGI: coded line longer than the picture width."},
      {Coded(1, 2, 1, 0, {}), "SGI: a coded file without channels has no lines."},
      {Header(false, 1, 0, 3, 1), "Picture has no pixels: 0 x 3"},
  };
  for (const Case& C : Cases) EXPECT_EQ(LoadError<TSGIGraphic>(C.File), C.Message);
  EXPECT_EQ(LoadError<TSGIGraphic>(Bytes(BadMagic.begin(), BadMagic.begin() + 2)),
            "Not a valid sgi, bw or rgb(a) image.");
  // The first bytes are intact, so the file is recognised and the failure comes from reading the
  // rest of the 512-byte header.
  Bytes Short = Header(false, 1, 1, 1, 1);
  Short.resize(300);
  EXPECT_EQ(LoadError<TSGIGraphic>(Short), "Stream read error");
}

TEST(SGIGraphic, DamagedFilesFailCleanly) {
  // A stride of 1 suits a file this small, so damage reaches the header, both tables and the
  // codes. The larger sample below uses 509 to keep the number of loads down.
  ExpectDamageRefusedCleanly<TSGIGraphic>(
      Coded(2, 3, 1, 3, {{0, 0x83, 1, 1, 2, 2, 3, 3, 0, 0}, {0, 3, 9, 9, 0, 0}, {0, 0x81, 7, 7, 0, 0}}),
      {.PatchStride = 1});
  ExpectDamageRefusedCleanly<TSGIGraphic>(ReadFileBytes(TestData("sgi/hopper.sgi")), {.Step = 509, .PatchStride = 509});
}

TEST(SGIGraphic, SharedSamplesMatchPillow) {
  std::vector<std::filesystem::path> Files;
  for (const auto& File : TestDataFiles("sgi")) {
    const std::string Name = File.filename().string();
    // Samples with these prefixes must be refused, but the wording is left open; an empty message
    // would mean that the file loaded.
    if (Name.rfind("crash-", 0) == 0 || Name.rfind("ossfuzz-", 0) == 0)
      EXPECT_NE(LoadError<TSGIGraphic>(ReadFileBytes(File)), "") << Name;
    else
      Files.push_back(File);
  }
  ExpectSameAsPillow<TSGIGraphic>(Files);
}

TEST(SGIGraphic, FilesOfNetpbmAndImageMagickShowTheSourcePixels) {
  TTempDir Tmp;
  const auto Q = [&](const char* Name) { return ShellQuote((Tmp / Name).string()); };
  const std::string Src = TestData("pnm/hopper.ppm").string(), Grey = TestData("pnm/hopper_8bit.pgm").string();
  // Joined with && so that one failing program fails the whole command. The 16-bit file comes from
  // 8-bit samples, whose value is also the high byte after widening (0x12 becomes 0x1212), so it
  // can be held against the same source.
  const std::string Commands = "pnmtosgi -rle " + ShellQuote(Src) + " > " + Q("rle.rgb") + " && pnmtosgi -verbatim " +
                               ShellQuote(Src) + " > " + Q("verbatim.rgb") + " && pnmtosgi -rle " + ShellQuote(Grey) +
                               " > " + Q("grey.bw") + " && convert " + ShellQuote(Src) + " -depth 16 -compress RLE " +
                               Q("im16.sgi");
  // Needs pnmtosgi and convert to be installed. It asserts, since without the files the comparison
  // below has nothing to load.
  ASSERT_EQ(RunCommand("(" + Commands + ")"), 0) << Commands;
  ExpectSameAsPillow<TSGIGraphic>(
      {{Tmp / "rle.rgb", Src}, {Tmp / "verbatim.rgb", Src}, {Tmp / "grey.bw", Grey}, {Tmp / "im16.sgi", Src}});
}
