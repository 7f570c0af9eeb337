#include <gtest/gtest.h>

#include <limits>

#include "codecs/SampleConverters.h"

using namespace kw;
using Bytes = std::vector<uint8_t>;

namespace {
// 16-bit samples as little-endian bytes.
Bytes Le16(std::initializer_list<uint16_t> Values) {
  Bytes B;
  for (uint16_t V : Values) B.push_back(uint8_t(V)), B.push_back(uint8_t(V >> 8));
  return B;
}
// Runs a row converter into an output of exactly OutSize bytes, prefilled with 0xEE.
Bytes Row(RowConverter F, const Bytes& In, uint8_t Bits, uint32_t Count, size_t OutSize) {
  Bytes Out(OutSize, 0xEE);
  F(In.data(), Out.data(), Bits, Count);
  return Out;
}
}  // namespace

TEST(SampleConverters, ByteOrder) {
  Bytes A{1, 2, 3, 4, 5, 6, 7, 8};
  FlipOrder16(A.data(), 3);
  EXPECT_EQ(A, (Bytes{2, 1, 4, 3, 6, 5, 7, 8}));
  FlipOrder32(A.data(), 1);
  EXPECT_EQ(A, (Bytes{3, 4, 1, 2, 6, 5, 7, 8}));
  FlipOrder16(A.data(), 0);
  FlipOrder32(A.data(), 0);
  EXPECT_EQ(A, (Bytes{3, 4, 1, 2, 6, 5, 7, 8}));
  EXPECT_EQ(FlipValue32(0x11223344u), 0x44332211u);
}

TEST(SampleConverters, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDiv(128, 16, 255), 8);
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(5, 1, 4), 1);
  EXPECT_EQ(MulDiv(65535, 65535, 65535), 65535);
}

TEST(SampleConverters, Cmyk) {
  struct Case {
    Bytes In;
    uint8_t Bits;
    Bytes Out;  // blue, green, red
  };
  const Case Cases[] = {
      {{0, 0, 0, 0}, 8, {255, 255, 255}},
      {{0, 0, 0, 255}, 8, {0, 0, 0}},
      {{255, 0, 0, 0}, 8, {255, 255, 0}},
      {{128, 64, 32, 16}, 8, {209, 179, 119}},
      {Le16({65535, 0, 0, 0}), 16, {255, 255, 0}},
      {Le16({0, 0, 0, 65535}), 16, {0, 0, 0}},
      {Le16({0, 0, 0, 0}), 16, {255, 255, 255}},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Row(CmykRowToBgr, C.In, C.Bits, 4, 3), C.Out);
    size_t W = C.Bits / 8;
    Bytes Out(3);
    CmykPlanesToBgr(&C.In[0], &C.In[W], &C.In[2 * W], &C.In[3 * W], Out.data(), C.Bits, 4);
    EXPECT_EQ(Out, C.Out);
  }
}

TEST(SampleConverters, Lab) {
  struct Case {
    Bytes In;  // L, a, b
    Bytes Out;
  };
  const Case Cases[] = {
      {{255, 0, 0}, {255, 255, 255}}, {{0, 0, 0}, {0, 0, 0}},          {{128, 0, 0}, {47, 47, 47}},
      {{20, 0, 0}, {2, 2, 2}},        {{255, 127, 0}, {255, 19, 255}},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Row(LabRowToBgr, C.In, 16, 3, 3), C.Out) << int(C.In[0]);  // depth not consulted
    Bytes Out(3);
    LabPlanesToBgr(&C.In[0], &C.In[1], &C.In[2], Out.data(), 8, 3);
    EXPECT_EQ(Out, C.Out);
  }
}

// Red and blue trade places at every row length around the five pixels a step of the wide loop
// takes, in place and into another row, and nothing past the row is touched.
TEST(SampleConverters, SwapRedBlueAtEveryLength) {
  for (size_t Pixels = 0; Pixels <= 23; ++Pixels) {
    Bytes In(3 * Pixels), Want(3 * Pixels);
    for (size_t i = 0; i < In.size(); ++i) In[i] = uint8_t(i + 1);
    for (size_t i = 0; i < Pixels; ++i) Want[3 * i] = In[3 * i + 2], Want[3 * i + 1] = In[3 * i + 1], Want[3 * i + 2] = In[3 * i];
    Bytes Out(In.size() + 4, 0xEE), Same = In;
    SwapRedBlue(In.data(), Out.data(), Pixels);
    SwapRedBlue(Same.data(), Same.data(), Pixels);
    EXPECT_EQ(Bytes(Out.begin(), Out.begin() + std::ptrdiff_t(In.size())), Want) << Pixels;
    EXPECT_EQ(Bytes(Out.end() - 4, Out.end()), Bytes(4, 0xEE)) << Pixels;
    EXPECT_EQ(Same, Want) << Pixels;
  }
}

TEST(SampleConverters, RgbAndRgba) {
  EXPECT_EQ(Row(RgbRowToBgr, {1, 2, 3, 4, 5, 6}, 8, 6, 6), (Bytes{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(Row(RgbRowToBgr, Le16({0x1277, 0x5601, 0x9AFF}), 16, 3, 3), (Bytes{154, 86, 18}));
  EXPECT_EQ(Row(RgbaRowToBgra, {1, 2, 3, 4}, 8, 4, 4), (Bytes{3, 2, 1, 4}));
  EXPECT_EQ(Row(RgbaRowToBgra, Le16({0x0100, 0x0200, 0x0300, 0x0400}), 16, 4, 4), (Bytes{3, 2, 1, 4}));
  // An incomplete last pixel is not converted; an unknown depth writes nothing.
  EXPECT_EQ(Row(RgbRowToBgr, {1, 2, 3, 4, 5}, 8, 5, 6), (Bytes{3, 2, 1, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(Row(RgbRowToBgr, {1, 2, 3}, 4, 3, 3), (Bytes{0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(Row(CmykRowToBgr, {0, 0, 0, 0}, 12, 4, 3), (Bytes{0xEE, 0xEE, 0xEE}));
  Bytes R{1, 4}, G{2, 5}, B{3, 6}, Out(6);
  RgbPlanesToBgr(R.data(), G.data(), B.data(), Out.data(), 8, 6);
  EXPECT_EQ(Out, (Bytes{3, 2, 1, 6, 5, 4}));
  Bytes R16 = Le16({0x1234}), G16 = Le16({0x5678}), B16 = Le16({0x9ABC}), Out16(3);
  RgbPlanesToBgr(R16.data(), G16.data(), B16.data(), Out16.data(), 16, 3);
  EXPECT_EQ(Out16, (Bytes{0x9A, 0x56, 0x12}));
  EXPECT_EQ(Row(NarrowSamples16To8, Le16({0x1234, 0xFF00, 0x00FF}), 8, 3, 3), (Bytes{0x12, 0xFF, 0x00}));
}

TEST(SampleConverters, UndoDifferencing) {
  Bytes A{10, 20, 30, 1, 1, 1, 2, 2, 2};
  UndoDifferencing3(A.data(), 2);
  EXPECT_EQ(A, (Bytes{10, 20, 30, 11, 21, 31, 13, 23, 33}));
  Bytes B{200, 100, 1};
  UndoDifferencing1(B.data(), 2);
  EXPECT_EQ(B, (Bytes{200, 44, 45}));
  Bytes C{1, 2, 3, 4, 1, 1, 1, 255};
  UndoDifferencing4(C.data(), 1);
  EXPECT_EQ(C, (Bytes{1, 2, 3, 4, 2, 3, 4, 3}));
  Bytes One{7, 8, 9};
  UndoDifferencing1(One.data(), 0);
  UndoDifferencing3(One.data(), 0);
  EXPECT_EQ(One, (Bytes{7, 8, 9}));
  // 16-bit samples sum as numbers: the low byte carries into the high one, and sums wrap at
  // 65536. Samples per pixel 2 takes the general path.
  struct Case {
    uint32_t Samples, N;
    Bytes Row, Expected;
  };
  const Case Cases16[] = {
      {1, 2, Le16({0x00F0, 0x0020, 0xFFFF}), Le16({0x00F0, 0x0110, 0x010F})},
      {3, 1, Le16({1, 0x80, 0xFFFF, 1, 0x80, 1}), Le16({1, 0x80, 0xFFFF, 2, 0x100, 0})},
      {4, 1, Le16({10, 20, 30, 40, 0xFF, 0xFF, 0xFF, 0xFF}), Le16({10, 20, 30, 40, 0x109, 0x113, 0x11D, 0x127})},
      {2, 2, Le16({0x00FF, 5, 1, 1, 0xFF00, 0xFFFF}), Le16({0x00FF, 5, 0x100, 6, 0, 5})},
      {3, 0, Le16({7, 8, 9}), Le16({7, 8, 9})},
      {3, 2, Le16({0xFF80, 0x1200, 0x00FF, 0x0080, 0xF000, 1, 0x0100, 0x1000, 0xFFFF}),
       Le16({0xFF80, 0x1200, 0x00FF, 0, 0x0200, 0x0100, 0x0100, 0x1200, 0x00FF})},
  };
  for (Case C : Cases16) {
    // The one-pass RGB path narrows exactly what summing, then narrowing gives.
    Bytes Fused(3 * (C.N + 1)), Narrowed(3 * (C.N + 1));
    if (C.Samples == 3) UndoDifferencing16RgbToBgr(C.Row.data(), Fused.data(), C.N + 1);
    UndoDifferencing16(C.Row.data(), C.N, C.Samples);
    EXPECT_EQ(C.Row, C.Expected) << C.Samples << " samples";
    if (C.Samples != 3) continue;
    RgbRowToBgr(C.Row.data(), Narrowed.data(), 16, 3 * (C.N + 1));
    EXPECT_EQ(Fused, Narrowed) << C.N + 1 << " pixels";
  }
}

TEST(SampleConverters, NarrowingAndScreenCurve) {
  // One narrowing rule in both byte orders.
  const Bytes Wide{0x12, 0x34, 0xAB, 0xCD};
  Bytes Out(2);
  NarrowSamples16(Wide.data(), Out.data(), 2, true);
  EXPECT_EQ(Out, (Bytes{0x12, 0xAB}));
  NarrowSamples16(Wide.data(), Out.data(), 2, false);
  EXPECT_EQ(Out, (Bytes{0x34, 0xCD}));
  // The sRGB curve: linear below 0.0031308, a power above; the table agrees with it.
  const TLinearToSrgb Table;
  for (double V : {-1.0, 0.0, 0.002, 0.0031308, 0.01, 0.18, 0.5, 0.9, 1.0, 3.0})
    EXPECT_EQ(Table(float(V)), LinearToSrgbByte(V)) << V;
  EXPECT_EQ(LinearToSrgbByte(0.5), 188);
  EXPECT_EQ(LinearToSrgbByte(0.002), 7);  // 12.92 x 0.002 x 255 = 6.6
  EXPECT_EQ(Table(std::numeric_limits<float>::quiet_NaN()), 0);
  // L*a*b* through the curve: L* 50 (byte 128) is the mid grey 119, not 47.
  const Bytes L{128, 255, 0}, A{0, 0, 0}, B{0, 0, 0};
  Bytes Grey(9);
  LabPlanesToSrgb(L.data(), A.data(), B.data(), Grey.data(), 9);
  EXPECT_EQ(Grey, (Bytes{119, 119, 119, 255, 255, 255, 0, 0, 0}));
}
