// Icons: the sample files against Pillow, the choice of entry, the AND mask and alpha when drawn
// over a canvas, and broken or truncated files.
#include <gtest/gtest.h>

#include <cstring>

#include "picture/Picture.h"
#include "platform/Exceptions.h"
#include "platform/Icon.h"
#include "support/ReaderKit.h"

using namespace kw;

namespace {

using kwtest::le::Put16;
using kwtest::le::Put32;

TIcon LoadIcon(const std::vector<uint8_t>& Bytes) { return kwtest::LoadOrThrow<TIcon>(Bytes); }

// A BMP-coded entry: header (height doubled), palette, colour rows and mask rows, bottom up.
// Colour rows hold Pixels (one value per pixel: an index, or 0xAARRGGBB for 32 bits); Mask
// holds one 0/1 per pixel, top row first.
std::vector<uint8_t> BmpEntry(int W, int H, int Bits, const std::vector<uint32_t>& Palette,
                              const std::vector<uint32_t>& Pixels, const std::vector<int>& Mask) {
  std::vector<uint8_t> E(40, 0);
  Put32(E, 0, 40), Put32(E, 4, uint32_t(W)), Put32(E, 8, uint32_t(2 * H)), Put16(E, 12, 1), Put16(E, 14, uint32_t(Bits));
  Put32(E, 32, uint32_t(Palette.size()));
  for (uint32_t C : Palette) E.insert(E.end(), {uint8_t(C), uint8_t(C >> 8), uint8_t(C >> 16), 0});
  size_t Stride = size_t((W * Bits + 31) / 32 * 4), MaskStride = size_t((W + 31) / 32 * 4);
  for (int y = H - 1; y >= 0; --y) {
    std::vector<uint8_t> Row(Stride, 0);
    for (int x = 0; x < W; ++x) {
      uint32_t V = Pixels[size_t(y * W + x)];
      if (Bits == 8) Row[size_t(x)] = uint8_t(V);
      else if (Bits == 32) std::memcpy(&Row[size_t(4 * x)], &V, 4);
      else if (Bits == 1) Row[size_t(x / 8)] |= uint8_t((V & 1) << (7 - x % 8));
    }
    E.insert(E.end(), Row.begin(), Row.end());
  }
  for (int y = H - 1; y >= 0; --y) {
    std::vector<uint8_t> Row(MaskStride, 0);
    for (int x = 0; x < W; ++x) Row[size_t(x / 8)] |= uint8_t(Mask[size_t(y * W + x)] << (7 - x % 8));
    E.insert(E.end(), Row.begin(), Row.end());
  }
  return E;
}

std::vector<uint8_t> IconFile(const std::vector<std::vector<uint8_t>>& Entries) {
  std::vector<uint8_t> F(6 + 16 * Entries.size(), 0);
  Put16(F, 2, 1), Put16(F, 4, uint32_t(Entries.size()));
  for (size_t i = 0; i < Entries.size(); ++i) {
    Put32(F, 6 + 16 * i + 8, uint32_t(Entries[i].size()));
    Put32(F, 6 + 16 * i + 12, uint32_t(F.size()));
    F.insert(F.end(), Entries[i].begin(), Entries[i].end());
  }
  return F;
}

TBitmap Canvas(TPixelFormat Format, int W, int H, uint8_t B, uint8_t G, uint8_t R) {
  return kwtest::SolidBitmap(Format, W, H, B, G, R);
}

std::vector<int> PixelAt(const TBitmap& B, int x, int y) {
  std::vector<uint8_t> Row(size_t(B.Width()) * 4);
  B.ReadRowBGRA(y, Row.data());
  return {Row[4 * x], Row[4 * x + 1], Row[4 * x + 2]};
}

TEST(SampleIcons, DrawnOverWhiteGivePillowsPixels) {
  std::vector<std::filesystem::path> Files;
  for (const auto& P : kwtest::TestDataFiles("ico"))
    if (P.filename() != "decompression_bomb.ico") Files.push_back(P);
  auto OverWhite = kwtest::DecodeAllWithPillow(Files, "over-white");
  auto Rgba = kwtest::DecodeAllWithPillow(Files, "rgba");
  for (const auto& P : Files) {
    SCOPED_TRACE(P.filename().string());
    ASSERT_TRUE(OverWhite.count(P));
    TBitmap B;
    std::string Reason;
    ASSERT_TRUE(LoadPictureIntoBitmap(P, B, &Reason)) << Reason;
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    EXPECT_EQ(kwtest::CountDifferences(kwtest::ToRGBA(B), OverWhite[P], 1), 0);
    // The icon's own alpha (mask or alpha channel) is Pillow's.
    TIcon Icon;
    Icon.LoadFromFile(P);
    auto Ours = kwtest::ToRGBA(Icon.Image());
    ASSERT_EQ(Ours.Pixels.size(), Rgba[P].Pixels.size());
    int64_t AlphaDiffs = 0;
    for (size_t i = 3; i < Ours.Pixels.size(); i += 4) AlphaDiffs += Ours.Pixels[i] != Rgba[P].Pixels[i];
    EXPECT_EQ(AlphaDiffs, 0);
  }
}

TEST(SampleIcons, LargestThenDeepestEntry) {
  TIcon I;
  I.LoadFromFile(kwtest::TestData("ico/pillow.ico"));  // a 256 x 256 PNG among smaller bitmaps
  EXPECT_EQ(I.Width(), 256);
  EXPECT_EQ(I.Height(), 256);
  I.LoadFromFile(kwtest::TestData("ico/hopper_unexpected.ico"));  // the directory's size is wrong
  EXPECT_EQ(I.Width(), 16);
  EXPECT_EQ(I.Height(), 16);

  // Two 2 x 1 entries and a 1 x 1 one: the 8-bit entry is as large as the 1-bit one but deeper.
  auto Small = BmpEntry(1, 1, 8, {0x0000FF}, {0}, {0});
  auto Shallow = BmpEntry(2, 1, 1, {0x000000, 0xFFFFFF}, {1, 1}, {0, 0});
  auto Deep = BmpEntry(2, 1, 8, {0x102030, 0x405060}, {1, 0}, {0, 0});
  TIcon J = LoadIcon(IconFile({Small, Shallow, Deep, Shallow}));
  ASSERT_EQ(J.Width(), 2);
  TBitmap C = Canvas(pf24bit, 2, 1, 0, 0, 0);
  TCanvas Cv(C);
  J.Draw(Cv, TRect{0, 0, 2, 1});
  EXPECT_EQ(PixelAt(C, 0, 0), (std::vector<int>{0x60, 0x50, 0x40}));
  EXPECT_EQ(PixelAt(C, 1, 0), (std::vector<int>{0x30, 0x20, 0x10}));
}

TEST(Drawing, MaskLeavesTheCanvasAndAlphaBlends) {
  // 3 x 2, 8 bit: the middle column is masked out.
  auto Masked = BmpEntry(3, 2, 8, {0xFF0000, 0x00FF00}, {0, 1, 0, 1, 0, 1}, {0, 1, 0, 0, 1, 0});
  // 2 x 1, 32 bit: opaque blue, half-transparent red.
  auto Alpha = BmpEntry(2, 1, 32, {}, {0xFF0000FF, 0x80FF0000}, {1, 1});
  for (TPixelFormat F : {pf24bit, pf32bit}) {
    SCOPED_TRACE(int(F));
    TBitmap C = Canvas(F, 4, 3, 10, 20, 30);
    TCanvas Cv(C);
    LoadIcon(IconFile({Masked})).Draw(Cv, TRect{1, 1, 4, 3});
    EXPECT_EQ(PixelAt(C, 0, 1), (std::vector<int>{10, 20, 30}));  // outside the rectangle
    EXPECT_EQ(PixelAt(C, 1, 1), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(PixelAt(C, 2, 1), (std::vector<int>{10, 20, 30}));  // masked
    EXPECT_EQ(PixelAt(C, 3, 2), (std::vector<int>{0, 255, 0}));

    // A 32-bit entry with alpha ignores its AND mask (all set here).
    LoadIcon(IconFile({Alpha})).Draw(Cv, TRect{0, 0, 2, 1});
    EXPECT_EQ(PixelAt(C, 0, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(PixelAt(C, 1, 0), (std::vector<int>{(0 * 128 + 10 * 127 + 127) / 255, (20 * 127 + 127) / 255,
                                                   (255 * 128 + 30 * 127 + 127) / 255}));
  }
  // A 32-bit entry whose alpha is all zero uses its mask instead.
  auto NoAlpha = BmpEntry(2, 1, 32, {}, {0x00FFFFFF, 0x00FFFFFF}, {1, 0});
  TBitmap C = Canvas(pf24bit, 2, 1, 10, 20, 30);
  TCanvas Cv(C);
  LoadIcon(IconFile({NoAlpha})).Draw(Cv, TRect{0, 0, 2, 1});
  EXPECT_EQ(PixelAt(C, 0, 0), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(PixelAt(C, 1, 0), (std::vector<int>{255, 255, 255}));
  // Stretched to twice its size.
  TBitmap Big = Canvas(pf24bit, 4, 2, 0, 0, 0);
  TCanvas BigCv(Big);
  LoadIcon(IconFile({NoAlpha})).Draw(BigCv, TRect{0, 0, 4, 2});
  EXPECT_EQ(PixelAt(Big, 1, 1), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(PixelAt(Big, 2, 1), (std::vector<int>{255, 255, 255}));
}

TEST(BrokenIcons, FailCleanly) {
  // The bomb's bitmap header claims 65535 x 32767 pixels in 198 bytes.
  TIcon I;
  EXPECT_THROW(I.LoadFromFile(kwtest::TestData("ico/decompression_bomb.ico")), Exception);
  auto Good = IconFile({BmpEntry(2, 1, 8, {0x102030}, {0, 0}, {0, 0})});
  struct TCase {
    const char* Name;
    size_t At;
    uint32_t Value;
  } Cases[] = {
      {"type 3", 2, 3},
      {"no entries", 4, 0},
      {"offset beyond the file", 6 + 12, 100000},
      {"header size 0", 22, 0},
      {"width 0", 22 + 4, 0},
      {"huge width", 22 + 4, 0x7FFFFFFF},
      {"bit count 7", 22 + 14, 7},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto F = Good;
    if (C.At == 2 || C.At == 4 || C.At == 36) Put16(F, C.At, C.Value);
    else Put32(F, C.At, C.Value);
    EXPECT_THROW(LoadIcon(F), Exception);
  }
  // 2 x 4M pixels, 32 MB as 32 bits, from the bytes of 2 x 1.
  auto Tall = Good;
  Put32(Tall, 22 + 8, 2 * (1 << 22));  // the header's height counts the mask too
  try {
    LoadIcon(Tall);
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Icon image is not valid (the bitmap data cannot fill the picture)");
  }
  auto ManyEntries = Good;
  Put16(ManyEntries, 4, 60000);  // the directory runs past the file
  EXPECT_THROW(LoadIcon(ManyEntries), EReadError);
  // A PNG entry with broken data.
  auto Png = kwtest::ReadFileBytes(kwtest::TestData("ico/hopper_draw.ico"));
  for (size_t i = 22 + 60; i < Png.size(); i += 7) Png[i] ^= 0x5A;
  EXPECT_THROW(LoadIcon(Png), EInvalidGraphic);
}

TEST(BrokenIcons, EveryPrefixLoadsOrThrows) {
  for (const char* Name : {"hopper.ico", "hopper_draw.ico", "black_and_white.ico"}) {
    SCOPED_TRACE(Name);
    auto Bytes = kwtest::ReadFileBytes(kwtest::TestData(std::string("ico/") + Name));
    kwtest::ExpectDamageRefusedCleanly<TIcon>(Bytes, {});
  }
}

TEST(BrokenIcons, MutatedFilesLoadOrThrow) {
  unsigned Seed = 1;
  for (const auto& Path : kwtest::TestDataFiles("ico")) {
    SCOPED_TRACE(Path.filename().string());
    kwtest::ExpectDamageRefusedCleanly<TIcon>(kwtest::ReadFileBytes(Path),
                                              {.Prefixes = false, .Mutations = 100, .Seed = Seed++});
  }
}

TEST(Saving, WritesTheFileAsRead) {
  auto Bytes = kwtest::ReadFileBytes(kwtest::TestData("ico/python.ico"));
  TIcon I = LoadIcon(Bytes);
  TMemoryStream Out;
  I.SaveToStream(Out);
  EXPECT_EQ(Out.Data(), Bytes);
}

}  // namespace
