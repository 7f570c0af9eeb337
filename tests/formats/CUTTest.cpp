#include <gtest/gtest.h>

#include "formats/CUTGraphic.h"
#include "formats/GeneratedPictures.h"
#include "platform/Exceptions.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;

TEST(CUTGraphic, GeneratedFilesWithAndWithoutPalette) {
  // pal300 comes with "pal300.PAL": 300 entries, of which the first 256 count.
  for (const char* Name : {"pal16.cut", "pal256.cut", "pal300.cut", "grey.cut"})
    ExpectGeneratedPicture(LegacyPictures() / Name, pf8bit);
}

TEST(CUTGraphic, FromAStreamTheGreyPalette) {
  // 2 x 1: run of two 200s
  TMemoryStream S({2, 0, 1, 0, 0, 0, 3, 0, 0x82, 200, 0});
  TCUTGraphic G;
  G.LoadFromStream(S);
  EXPECT_EQ(G.Palette(), GreyPalette());
  EXPECT_EQ(G.ScanLine(0)[0], 200);
  EXPECT_EQ(G.ScanLine(0)[1], 200);
}

namespace {
// A palette file of Entries colours, entry i = (i, 255 - i, 0x0100 | i): only low bytes count,
// so the blue of entry i is i.
std::vector<uint8_t> HaloPalette(int Entries, int HighestIndex) {
  std::vector<uint8_t> P(512, 0);
  P[12] = uint8_t(HighestIndex), P[13] = uint8_t(HighestIndex >> 8);
  size_t Pos = 40;
  for (int i = 0; i < Entries; ++i) {
    if (Pos % 512 > 506) Pos = (Pos / 512 + 1) * 512;
    if (P.size() < Pos + 6) P.resize((Pos / 512 + 1) * 512, 0);
    const uint16_t Words[3] = {uint16_t(i & 0xFF), uint16_t(255 - (i & 0xFF)), uint16_t(0x0100 | (i & 0xFF))};
    for (int k = 0; k < 3; ++k) P[Pos + 2 * k] = uint8_t(Words[k]), P[Pos + 2 * k + 1] = uint8_t(Words[k] >> 8);
    Pos += 6;
  }
  return P;
}
}  // namespace

TEST(CUTGraphic, PaletteBlocks) {
  // Entries 0..77 in block 0 from offset 40, 78..162 in block 1 and 163.. in block 2 from offset 0.
  auto Bytes = HaloPalette(256, 255);
  EXPECT_EQ(Bytes[40 + 77 * 6], 77);
  EXPECT_EQ(Bytes[512], 78);
  EXPECT_EQ(Bytes[1024], 163);
  TMemoryStream S(Bytes);
  TPalette P = ReadHaloPalette(S);
  ASSERT_EQ(P.size(), 256u);
  for (int i : {0, 77, 78, 162, 163, 247, 248, 255}) {
    EXPECT_EQ(P[i].peRed, i) << i;
    EXPECT_EQ(P[i].peGreen, 255 - i) << i;
    EXPECT_EQ(P[i].peBlue, i) << i;  // 0x01xx: the high byte is dropped
  }

  TMemoryStream Sixteen(HaloPalette(16, 15));
  EXPECT_EQ(ReadHaloPalette(Sixteen).size(), 16u);

  // 300 entries fill 256; the blocks of the others need not even be there.
  auto Large = HaloPalette(256, 299);
  TMemoryStream LargeStream(Large);
  EXPECT_EQ(ReadHaloPalette(LargeStream).size(), 256u);

  // A file shorter than the blocks its count needs.
  auto Short = HaloPalette(78, 100);
  TMemoryStream ShortStream(Short);
  EXPECT_THROW(ReadHaloPalette(ShortStream), EReadError);
}

TEST(CUTGraphic, BrokenLinesAreRefused) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> File;
    const char* Message;
  };
  const Case Cases[] = {
      {"run past the width", {2, 0, 1, 0, 0, 0, 3, 0, 0x83, 1, 0}, "CUT: a line expands past the picture width."},
      {"literal past the width", {2, 0, 1, 0, 0, 0, 5, 0, 0x03, 1, 2, 3, 0}, "CUT: a line expands past the picture width."},
      {"second line missing", {2, 0, 2, 0, 0, 0, 3, 0, 0x82, 1, 0}, "CUT: the picture data ends early."},
      {"no terminating zero", {2, 0, 1, 0, 0, 0, 3, 0, 0x82, 1}, "CUT: the picture data ends early."},
  };
  for (const Case& C : Cases) EXPECT_EQ(LoadError<TCUTGraphic>(C.File), C.Message) << C.Name;
}

TEST(CUTGraphic, EveryPrefixIsRefused) {
  const auto File = ReadFileBytes(LegacyPictures() / "pal256.cut");
  // Every prefix up to 4096 bytes and about 250 longer ones.
  ExpectDamageRefusedCleanly<TCUTGraphic>(
      File, {.DenseUpTo = 4096, .SparseStep = File.size() / 251 + 1, .PrefixesRefused = true});
}
