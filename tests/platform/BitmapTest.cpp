// TBitmap: pixel-format conversions between every pair of formats, palettes, size changes and
// the refused pfCustom format.
#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "support/TestSupport.h"

using namespace kw;

namespace {

// Checks that a bitmap keeps its picture when its pixel format, palette, size or owner changes.
// Expected colours are written with Make and read back with Pixels, both through BGRA rows, so one
// comparison serves all storage layouts. Tests of index packing, 5-6-5 words or the alpha byte
// look at the raw bytes of ScanLine instead. kFormats feeds both parameterised suites: every
// source and target pair for conversions, and each single format for resizing.
constexpr TPixelFormat kFormats[] = {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};

using TRGB = std::array<int, 3>;

// Drops the fourth byte, so comparisons made with this helper say nothing about alpha. A 0 x 0
// bitmap gives an empty list.
std::vector<TRGB> Pixels(const TBitmap& B) {
  std::vector<TRGB> R;
  std::vector<uint8_t> Row(size_t(B.Width()) * 4);
  for (int y = 0; y < B.Height(); ++y) {
    B.ReadRowBGRA(y, Row.data());
    for (int x = 0; x < B.Width(); ++x) R.push_back({Row[4 * x + 2], Row[4 * x + 1], Row[4 * x]});
  }
  return R;
}

// A bitmap of Format whose pixels are Colours (row by row), written through WriteRowBGRA.
TBitmap Make(TPixelFormat Format, int W, int H, const std::vector<TRGB>& Colours) {
  // The format is set before the size and the rows, so WriteRowBGRA already stores the colours in
  // Format. Colours needs at least W * H entries.
  TBitmap B;
  B.SetPixelFormat(Format);
  B.SetSize(W, H);
  std::vector<uint8_t> Row(size_t(W) * 4);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const TRGB& C = Colours[size_t(y * W + x)];
      Row[4 * x] = uint8_t(C[2]), Row[4 * x + 1] = uint8_t(C[1]), Row[4 * x + 2] = uint8_t(C[0]), Row[4 * x + 3] = 255;
    }
    B.WriteRowBGRA(y, Row.data());
  }
  return B;
}

// Black and white in an irregular pattern: every format holds them exactly.
std::vector<TRGB> BlackAndWhite(int W, int H) {
  std::vector<TRGB> R;
  // Integer division makes the pattern: i = 0 to 6 gives 0, 2, 4, 7, 9, 11, 14, so three black
  // pixels alternate with three white ones. At width 11 the second row starts at i = 11, in a
  // different place of that cycle.
  for (int i = 0; i < W * H; ++i) R.push_back((i * 7 / 3) % 2 ? TRGB{255, 255, 255} : TRGB{0, 0, 0});
  return R;
}

class Conversion : public ::testing::TestWithParam<std::tuple<TPixelFormat, TPixelFormat>> {};

TEST_P(Conversion, KeepsColoursEveryFormatHolds) {
  auto [From, To] = GetParam();
  auto Colours = BlackAndWhite(11, 3);
  TBitmap B = Make(From, 11, 3, Colours);
  // Checks the source first, so that a later mismatch can be blamed on the conversion and not on
  // Make.
  ASSERT_EQ(Pixels(B), Colours);
  B.SetPixelFormat(To);
  EXPECT_EQ(B.PixelFormat(), To);
  EXPECT_EQ(B.Width(), 11);
  EXPECT_EQ(B.BytesPerScanLine(), BytesPerScanLine(11, PixelFormatBits(To)));
  bool Indexed = To == pf1bit || To == pf4bit || To == pf8bit;
  EXPECT_EQ(B.Palette().empty(), !Indexed);
  EXPECT_EQ(Pixels(B), Colours);
}

INSTANTIATE_TEST_SUITE_P(AllPairs, Conversion, ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::ValuesIn(kFormats)));

TEST(Conversion, PaletteToTrueColourAndBack) {
  // pf8bit with its own palette to true colour: the palette's colours.
  TBitmap B;
  B.SetPixelFormat(pf8bit);
  B.SetPalette({{200, 10, 20, 0}, {1, 2, 3, 0}, {51, 102, 153, 0}});
  B.SetSize(3, 1);
  uint8_t* R = B.ScanLine(0);
  // The indices differ from their positions, so a conversion that skipped the palette lookup or
  // mixed up the order would show.
  R[0] = 2, R[1] = 0, R[2] = 1;
  for (TPixelFormat F : {pf24bit, pf32bit, pfDevice}) {
    TBitmap C = B;
    C.SetPixelFormat(F);
    EXPECT_EQ(Pixels(C), (std::vector<TRGB>{{51, 102, 153}, {200, 10, 20}, {1, 2, 3}}));
  }
  // Indices beyond the palette read as black.
  R[0] = 250;
  // R still points into B's own row, because the loop above converted only copies. Index 250 lies
  // far beyond the three entries.
  EXPECT_EQ(Pixels(B)[0], (TRGB{0, 0, 0}));

  // True colour to pf8bit: the halftone palette, nearest colours.
  TBitmap T = Make(pf24bit, 3, 1, {{51, 102, 153}, {250, 5, 5}, {128, 128, 128}});
  T.SetPixelFormat(pf8bit);
  EXPECT_EQ(T.Palette(), DefaultPalette(pf8bit));
  EXPECT_EQ(Pixels(T)[0], (TRGB{51, 102, 153}));
  EXPECT_EQ(Pixels(T)[1], (TRGB{255, 0, 0}));
  auto Grey = Pixels(T)[2];
  EXPECT_EQ(Grey[0], Grey[1]);
  // The palette need not hold 128 exactly; the match must be a pure grey at most 4 away.
  EXPECT_NEAR(Grey[0], 128, 4);
  // To pf4bit: the 16 VGA colours.
  T = Make(pf24bit, 2, 1, {{130, 0, 0}, {250, 250, 0}});
  T.SetPixelFormat(pf4bit);
  EXPECT_EQ(Pixels(T), (std::vector<TRGB>{{128, 0, 0}, {255, 255, 0}}));
}

TEST(Conversion, TrueColourLayouts) {
  TBitmap B = Make(pf24bit, 1, 1, {{0xFF, 0x84, 0x21}});
  TBitmap C = B;
  C.SetPixelFormat(pf16bit);  // 5-6-5
  // For FF 84 21 the fields are 31, 33 and 4, which give the word 0xFC24, stored low byte first.
  EXPECT_EQ(C.ScanLine(0)[0] | C.ScanLine(0)[1] << 8, 0x1F << 11 | (0x84 >> 2) << 5 | 0x21 >> 3);
  C = B;
  C.SetPixelFormat(pf15bit);  // 5-5-5
  EXPECT_EQ(C.ScanLine(0)[0] | C.ScanLine(0)[1] << 8, 0x1F << 10 | (0x84 >> 3) << 5 | 0x21 >> 3);
  // pf32bit keeps alpha until it goes to a format without one.
  C.SetPixelFormat(pf32bit);
  C.ScanLine(0)[3] = 77;
  TBitmap D = C;
  D.SetPixelFormat(pf32bit);
  // Setting the format the bitmap already has must not touch the fourth byte.
  EXPECT_EQ(D.ScanLine(0)[3], 77);
  D.SetPixelFormat(pf24bit);
  D.SetPixelFormat(pf32bit);
  EXPECT_EQ(D.ScanLine(0)[3], 255);
}

TEST(Conversion, IndexedFormatsKeepIndicesWhenThePaletteFits) {
  TBitmap B;
  B.SetPixelFormat(pf1bit);
  B.SetPalette({{255, 0, 0, 0}, {0, 0, 255, 0}});
  B.SetSize(10, 2);
  // The leftmost pixel is the highest bit: A5 80 holds the indices 1 0 1 0 0 1 0 1 and then 1 0.
  B.ScanLine(0)[0] = 0xA5, B.ScanLine(0)[1] = 0x80;
  auto Before = Pixels(B);
  B.SetPixelFormat(pf8bit);
  EXPECT_EQ(B.Palette().size(), 2u);
  EXPECT_EQ(B.ScanLine(0)[0], 1);
  EXPECT_EQ(B.ScanLine(0)[1], 0);
  EXPECT_EQ(B.ScanLine(0)[8], 1);
  B.SetPixelFormat(pf4bit);
  // The first pixel takes the high nibble: indices 1 and 0 pack to 0x10.
  EXPECT_EQ(B.ScanLine(0)[0], 0x10);
  B.SetPixelFormat(pf1bit);
  // Red and blue survive only if the two-entry palette is carried through all three conversions.
  EXPECT_EQ(Pixels(B), Before);
  // 200 colours do not fit into 16 entries: they go through their colours.
  TBitmap Many;
  Many.SetPixelFormat(pf8bit);
  TPalette P(200, {0, 0, 0, 0});
  P[199] = {255, 255, 255, 0};
  Many.SetPalette(P);
  Many.SetSize(2, 1);
  Many.ScanLine(0)[0] = 199, Many.ScanLine(0)[1] = 3;
  Many.SetPixelFormat(pf4bit);
  EXPECT_EQ(Many.Palette(), DefaultPalette(pf4bit));
  EXPECT_EQ(Pixels(Many), (std::vector<TRGB>{{255, 255, 255}, {0, 0, 0}}));
}

TEST(Conversion, CustomFormatIsRefused) {
  TBitmap B = Make(pf24bit, 2, 2, BlackAndWhite(2, 2));
  try {
    B.SetPixelFormat(pfCustom);
    FAIL() << "no exception";
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Ungültiges Pixelformat");
  }
  EXPECT_EQ(B.PixelFormat(), pf24bit);
  EXPECT_EQ(Pixels(B), BlackAndWhite(2, 2));
}

class SizeChange : public ::testing::TestWithParam<TPixelFormat> {};

TEST_P(SizeChange, KeepsTheTopLeftAndFillsWhite) {
  TPixelFormat F = GetParam();
  const int W = 13, H = 3;
  auto Colours = BlackAndWhite(W, H);
  // Both sides larger, both smaller, narrower but taller, and empty. From 13 to 21 pixels, old and
  // new ones share a byte at 1 and 4 bits, so the white fill must spare the old bits.
  for (auto [NW, NH] : {std::pair{21, 5}, std::pair{5, 2}, std::pair{9, 7}, std::pair{0, 0}}) {
    SCOPED_TRACE(std::to_string(NW) + " x " + std::to_string(NH));
    TBitmap B = Make(F, W, H, Colours);
    B.SetSize(NW, NH);
    EXPECT_EQ(B.PixelFormat(), F);
    auto P = Pixels(B);
    ASSERT_EQ(P.size(), size_t(NW * NH));
    for (int y = 0; y < NH; ++y)
      for (int x = 0; x < NW; ++x) {
        TRGB Want = x < W && y < H ? Colours[size_t(y * W + x)] : TRGB{255, 255, 255};
        ASSERT_EQ(P[size_t(y * NW + x)], Want) << x << "," << y;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SizeChange, ::testing::ValuesIn(kFormats));

TEST(Bitmap, AssignCopiesEverything) {
  TBitmap A = Make(pf4bit, 5, 2, BlackAndWhite(5, 2));
  TBitmap B = Make(pf24bit, 1, 1, {{1, 2, 3}});
  B.Assign(A);
  EXPECT_EQ(B.PixelFormat(), pf4bit);
  EXPECT_EQ(B.Palette(), A.Palette());
  EXPECT_EQ(Pixels(B), Pixels(A));
  B.SetPixelFormat(pf8bit);
  EXPECT_EQ(A.PixelFormat(), pf4bit);  // a copy, not shared
}

TEST(Bitmap, MoveHandsOverPixelsAndMetadataAndEmptiesTheSource) {
  TBitmap A = Make(pf4bit, 5, 2, BlackAndWhite(5, 2));
  A.Metadata().TransparentIndex = 1;
  const auto Expected = Pixels(A);
  // Taken before the move, since A gives up its buffer in TakeFrom.
  const uint8_t* Buffer = A.Bits();
  TBitmap B;
  B.TakeFrom(A);
  EXPECT_EQ(B.Bits(), Buffer);  // the same buffer, not a copy
  EXPECT_EQ(Pixels(B), Expected);
  EXPECT_EQ(B.Metadata().TransparentIndex, 1);
  EXPECT_EQ(A.Width(), 0);
  EXPECT_EQ(A.Height(), 0);
  EXPECT_TRUE(A.Palette().empty());
  EXPECT_EQ(A.Metadata().TransparentIndex, -1);
  TBitmap C(std::move(B));
  EXPECT_EQ(Pixels(C), Expected);
  // B is read after the move on purpose: the move constructor must leave its source empty.
  EXPECT_TRUE(B.Empty());
}

TEST(Bitmap, RefusedSizesLeaveTheBitmapAsItWas) {
  TBitmap B = Make(pf32bit, 3, 2, BlackAndWhite(3, 2));
  // 100000 x 100000 is 10 billion pixels, more than 32 bits can count. The refusal must come
  // before the old pixels are given up.
  EXPECT_THROW(B.SetSize(100000, 100000), EInvalidGraphic);
  EXPECT_THROW(B.SetSize(-1, 5), EInvalidGraphic);
  EXPECT_EQ(B.Width(), 3);
  EXPECT_EQ(B.Height(), 2);
  EXPECT_EQ(Pixels(B), BlackAndWhite(3, 2));
}

}  // namespace
