/*
 * Checks the Autodesk reader against generated files and against a hand-built picture small enough
 * to verify byte by byte. The refusal cases copy those same bytes and spoil one thing each, so an
 * expected error has a single cause. Truncation of a generated file comes last.
 */
#include <gtest/gtest.h>

#include "formats/AutodeskGraphic.h"
#include "formats/GeneratedPictures.h"
#include "platform/Exceptions.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;

TEST(AutodeskGraphic, GeneratedCelAndPic) {
  for (const char* Name : {"picture.cel", "small.pic"}) ExpectGeneratedPicture(LegacyPictures() / Name, pf8bit);
}

namespace {
// A 3 x 2 picture: palette entry 0 = (63, 32, 0), entry 1 = (1, 2, 3); indices 0 1 0 / 1 1 0.
std::vector<uint8_t> SmallPicture() {
  std::vector<uint8_t> F = {0x19, 0x91, 3, 0, 2, 0};
  // The header takes 32 bytes and the palette 256 * 3 = 768, so the indices start at 800.
  F.resize(32, 0);
  F.insert(F.end(), {63, 32, 0, 1, 2, 3});
  F.resize(800, 0);
  F.insert(F.end(), {0, 1, 0, 1, 1, 0});
  return F;
}
}  // namespace

TEST(AutodeskGraphic, PaletteScalingAndUnpaddedRows) {
  TMemoryStream S(SmallPicture());
  TAutodeskGraphic G;
  G.LoadFromStream(S);
  ASSERT_EQ(G.Width(), 3);
  ASSERT_EQ(G.Height(), 2);
  // Stored samples are multiplied by 4, so 63 gives 252, not 255, and 32 gives 128.
  EXPECT_EQ(G.Palette()[0], (TPaletteEntry{252, 128, 0, 0}));
  EXPECT_EQ(G.Palette()[1], (TPaletteEntry{4, 8, 12, 0}));
  const uint8_t Row0[] = {0, 1, 0}, Row1[] = {1, 1, 0};
  EXPECT_TRUE(std::equal(Row0, Row0 + 3, G.ScanLine(0)));
  EXPECT_TRUE(std::equal(Row1, Row1 + 3, G.ScanLine(1)));
}

TEST(AutodeskGraphic, WrongMagicAndShortFilesAreRefused) {
  auto Swapped = SmallPicture();
  std::swap(Swapped[0], Swapped[1]);
  EXPECT_EQ(LoadError<TAutodeskGraphic>(Swapped), "Cannot load image. Only old style Autodesk images are supported.");
  auto NoRows = SmallPicture();
  NoRows[4] = 0;  // height 0: a picture without pixels
  EXPECT_EQ(LoadError<TAutodeskGraphic>(NoRows), "Picture has no pixels: 3 x 0");
  auto Short = SmallPicture();
  // Five of the six index bytes remain, so the last row ends early.
  Short.pop_back();
  EXPECT_THROW(LoadOrThrow<TAutodeskGraphic>(Short), EReadError);
  // Every prefix up to 4096 bytes and about 250 longer ones are refused.
  const auto File = ReadFileBytes(LegacyPictures() / "picture.cel");
  ExpectDamageRefusedCleanly<TAutodeskGraphic>(
      File, {.DenseUpTo = 4096, .SparseStep = File.size() / 251 + 1, .PrefixesRefused = true});
}
