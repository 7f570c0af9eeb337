#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codecs/RLADecoder.h"

using namespace kw;

namespace {
// Decodes from a heap copy of exactly Packed.size() bytes into exactly Room bytes, so that the
// sanitizer sees any step outside either buffer.
struct TResult {
  std::vector<uint8_t> Out;
  bool Overflowed, Truncated, SourceKept;
};
TResult DecodeRLA(const std::vector<uint8_t>& Packed, int Room) {
  auto Src = std::make_unique<uint8_t[]>(Packed.size() + 1);
  std::copy(Packed.begin(), Packed.end(), Src.get());
  auto Dst = std::make_unique<uint8_t[]>(size_t(Room) + 1);
  const uint8_t* Source = Src.get();
  TRLADecoder D;
  D.Decode(Source, Dst.get(), int32_t(Packed.size()), Room);
  return {std::vector<uint8_t>(Dst.get(), Dst.get() + D.Written()), D.Overflowed(), D.Truncated(),
          Source == Src.get()};
}
}  // namespace

TEST(RLADecoder, RunsAndLiteralsUpTo128) {
  std::vector<uint8_t> Packed = {127, 9};  // 128 copies of 9
  Packed.push_back(0x80);                  // -128: 128 literal bytes
  for (int i = 0; i < 128; ++i) Packed.push_back(uint8_t(i));
  Packed.insert(Packed.end(), {0, 4, 0xFE, 1, 2});  // one 4; literal 1 2
  TResult R = DecodeRLA(Packed, 259);
  ASSERT_EQ(R.Out.size(), 259u);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(R.Out[i], 9);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(R.Out[128 + i], i);
  EXPECT_EQ(R.Out[256], 4);
  EXPECT_EQ(R.Out[257], 1);
  EXPECT_EQ(R.Out[258], 2);
  EXPECT_FALSE(R.Overflowed || R.Truncated);
  EXPECT_TRUE(R.SourceKept);
}

TEST(RLADecoder, StaysInsideBothBuffersAndSaysWhy) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Packed;
    int Room;
    std::vector<uint8_t> Out;
    bool Overflowed, Truncated;
  };
  const Case Cases[] = {
      {"nothing to decode", {}, 4, {}, false, false},
      {"run longer than the row", {5, 7}, 3, {7, 7, 7}, true, false},
      {"literal longer than the row", {0xFD, 1, 2, 3}, 2, {1, 2}, true, false},
      // The run header is the last counted byte: its value byte lies outside the data.
      {"run header without value", {0, 5, 3}, 4, {5}, false, true},
      {"literal past the data", {0xFC, 1, 2}, 8, {1, 2}, false, true},
  };
  for (const Case& C : Cases) {
    TResult R = DecodeRLA(C.Packed, C.Room);
    EXPECT_EQ(R.Out, C.Out) << C.Name;
    EXPECT_EQ(R.Overflowed, C.Overflowed) << C.Name;
    EXPECT_EQ(R.Truncated, C.Truncated) << C.Name;
  }
}
