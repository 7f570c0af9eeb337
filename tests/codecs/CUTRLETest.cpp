#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codecs/CUTRLE.h"

using namespace kw;

namespace {
// Decodes from a heap copy of exactly Packed.size() bytes into exactly Room bytes, so that the
// sanitizer sees any step outside either buffer.
struct TResult {
  std::vector<uint8_t> Out;
  size_t Consumed;
  bool Overflowed, Truncated;
};
TResult DecodeCUT(const std::vector<uint8_t>& Packed, int Room) {
  auto Src = std::make_unique<uint8_t[]>(Packed.size() + 1);  // +1: never a null buffer
  std::copy(Packed.begin(), Packed.end(), Src.get());
  auto Dst = std::make_unique<uint8_t[]>(size_t(Room) + 1);
  const uint8_t* Cursor = Src.get();
  TCUTRLE D;
  D.Decode(Cursor, Dst.get(), int32_t(Packed.size()), Room);
  return {std::vector<uint8_t>(Dst.get(), Dst.get() + D.Written()), size_t(Cursor - Src.get()), D.Overflowed(),
          D.Truncated()};
}
}  // namespace

TEST(CUTRLE, DecodesRunsAndLiteralsAndStopsAfterTheZero) {
  // count (not consulted) | run 3 x 7 | literal 2: 1 2 | run of 0 still eats 9 | 0 | next line
  const std::vector<uint8_t> Line = {0xEE, 0xEE, 0x83, 7, 0x02, 1, 2, 0x80, 9, 0x00, 0x05, 0x00};
  TResult R = DecodeCUT(Line, 5);
  EXPECT_EQ(R.Out, (std::vector<uint8_t>{7, 7, 7, 1, 2}));
  EXPECT_EQ(R.Consumed, 10u);  // the cursor addresses the next line's count
  EXPECT_FALSE(R.Overflowed);
  EXPECT_FALSE(R.Truncated);
}

TEST(CUTRLE, ConsecutiveLinesOnOneCursor) {
  const std::vector<uint8_t> Data = {4, 0, 0x82, 5, 0, 3, 0, 0x01, 6, 0x81, 8, 0};
  const uint8_t* Cursor = Data.data();
  uint8_t Row[2];
  TCUTRLE D;
  D.Decode(Cursor, Row, int32_t(Data.size()), 2);
  EXPECT_EQ(Row[0], 5);
  EXPECT_EQ(Row[1], 5);
  D.Decode(Cursor, Row, int32_t(Data.data() + Data.size() - Cursor), 2);
  EXPECT_EQ(Row[0], 6);
  EXPECT_EQ(Row[1], 8);
  EXPECT_EQ(Cursor, Data.data() + Data.size());
}

TEST(CUTRLE, StaysInsideBothBuffersAndSaysWhy) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Packed;
    int Room;
    std::vector<uint8_t> Out;
    bool Overflowed, Truncated;
  };
  const Case Cases[] = {
      {"run longer than the row", {0, 0, 0x85, 3, 0}, 3, {3, 3, 3}, true, false},
      {"literal longer than the row", {0, 0, 0x04, 1, 2, 3, 4, 0}, 2, {1, 2}, true, false},
      {"no terminating zero", {0, 0, 0x81, 3}, 4, {3}, false, true},
      {"run without its value", {0, 0, 0x82}, 4, {}, false, true},
      {"literal cut short", {0, 0, 0x05, 1, 2}, 8, {1, 2}, false, true},
      {"no byte count", {0}, 4, {}, false, true},
      {"empty", {}, 4, {}, false, true},
  };
  for (const Case& C : Cases) {
    TResult R = DecodeCUT(C.Packed, C.Room);
    EXPECT_EQ(R.Out, C.Out) << C.Name;
    EXPECT_EQ(R.Overflowed, C.Overflowed) << C.Name;
    EXPECT_EQ(R.Truncated, C.Truncated) << C.Name;
    EXPECT_LE(R.Consumed, C.Packed.size()) << C.Name;
  }
}
