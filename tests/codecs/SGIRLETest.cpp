#include <gtest/gtest.h>

#include <vector>

#include "codecs/SGIRLE.h"

using namespace kw;
using Bytes = std::vector<uint8_t>;

namespace {
struct TResult {
  Bytes Out;
  bool Overran;
};
TResult Decode(int SampleBytes, const Bytes& Packed, int32_t Size) {
  TSGIRLE D;
  D.SetSampleBytes(uint8_t(SampleBytes));
  Bytes Out(size_t(Size), 0xEE);
  const uint8_t* Src = Packed.data();
  D.Decode(Src, Out.data(), int32_t(Packed.size()), Size);
  EXPECT_EQ(Src, Packed.data());
  return {Out, D.Overran()};
}
}  // namespace

TEST(SGIRLE, BytePackets) {
  struct Case {
    Bytes In, Out;
  };
  const Case Cases[] = {
      {{0x83, 1, 2, 3, 0x02, 9, 0x00, 7}, {1, 2, 3, 9, 9, 0xEE}},  // literal 3, run 2, end
      {{0x81, 5, 0x80, 7}, {5, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},     // 129: one literal; 128 ends
      {{0x01, 4, 0x00}, {4, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},        // 1: one copy
      {{0x00, 0x85, 1, 2, 3, 4, 5}, Bytes(6, 0xEE)},               // 0 ends at once
  };
  for (const Case& C : Cases) {
    auto R = Decode(1, C.In, 6);
    EXPECT_EQ(R.Out, C.Out);
    EXPECT_FALSE(R.Overran);
  }
}

TEST(SGIRLE, SixteenBitPacketsKeepTheHighByte) {
  // Literal of 2 samples (control 0x0082): 2 + 4 bytes in, 2 bytes out; run of 3 of 0xAB12;
  // 0x8000 ends the line, because its low seven bits are 0 (the high byte is not consulted).
  auto R = Decode(2, {0x00, 0x82, 0x12, 0x34, 0x56, 0x78, 0xFF, 0x03, 0xAB, 0x12, 0x80, 0x00, 0x00, 0x81, 1, 2}, 7);
  EXPECT_EQ(R.Out, (Bytes{0x12, 0x56, 0xAB, 0xAB, 0xAB, 0xEE, 0xEE}));
  EXPECT_FALSE(R.Overran);
}

TEST(SGIRLE, LongLinesAreCutAndReported) {
  auto R = Decode(1, {0x05, 7, 0x00}, 3);
  EXPECT_EQ(R.Out, (Bytes{7, 7, 7}));
  EXPECT_TRUE(R.Overran);
  R = Decode(2, {0x00, 0x84, 1, 0, 2, 0, 3, 0, 4, 0}, 2);
  EXPECT_EQ(R.Out, (Bytes{1, 2}));
  EXPECT_TRUE(R.Overran);
  // Data without an end marker stops at its end, also inside a packet.
  R = Decode(1, {0x84, 1, 2}, 4);
  EXPECT_EQ(R.Out, (Bytes{1, 2, 0xEE, 0xEE}));
  R = Decode(2, {0x00, 0x05, 0x09}, 4);
  EXPECT_EQ(R.Out, Bytes(4, 0xEE));
}
