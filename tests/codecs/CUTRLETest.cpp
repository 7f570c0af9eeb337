/*
 * Checks the CUT run-length decoder on single lines, on lines read one after another through a
 * shared cursor, and on damaged or oversized data, where it must report which buffer ended the
 * decoding.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codecs/CUTRLE.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;

TEST(CUTRLE, DecodesRunsAndLiteralsAndStopsAfterTheZero) {
  // count (not consulted) | run 3 x 7 | literal 2: 1 2 | run of 0 still eats 9 | 0 | next line
  const std::vector<uint8_t> Line = {0xEE, 0xEE, 0x83, 7, 0x02, 1, 2, 0x80, 9, 0x00, 0x05, 0x00};
  TCUTRLE D;
  const TDecoded R = DecodeExact(D, Line, 5);
  EXPECT_EQ(R.Out, (std::vector<uint8_t>{7, 7, 7, 1, 2}));
  // 2 count bytes, 2 for the run, 3 for the literal, 2 for the empty run and the zero make 10.
  EXPECT_EQ(R.Moved, 10u);  // the cursor addresses the next line's count
  EXPECT_FALSE(R.Result.OutputFull);
  EXPECT_FALSE(R.Result.InputEnded);
}

TEST(CUTRLE, ConsecutiveLinesOnOneCursor) {
  const std::vector<uint8_t> Data = {4, 0, 0x82, 5, 0, 3, 0, 0x01, 6, 0x81, 8, 0};
  const uint8_t* Cursor = Data.data();
  uint8_t Row[2];
  TCUTRLE D;
  D.Decode(Cursor, Row, int32_t(Data.size()), 2);
  EXPECT_EQ(Row[0], 5);
  EXPECT_EQ(Row[1], 5);
  // The first line used 5 of the 12 bytes and moved Cursor, so the size passed here must shrink to
  // the remaining 7.
  D.Decode(Cursor, Row, int32_t(Data.data() + Data.size() - Cursor), 2);
  EXPECT_EQ(Row[0], 6);
  EXPECT_EQ(Row[1], 8);
  EXPECT_EQ(Cursor, Data.data() + Data.size());
}

// Output already decoded before the stop must be kept.
TEST(CUTRLE, StaysInsideBothBuffersAndSaysWhy) {
  // name, packed, room, output, wanted more room, data ran out
  ExpectDecodeCases<TCUTRLE>({
      {"run longer than the row", {0, 0, 0x85, 3, 0}, 3, {3, 3, 3}, true, false},
      {"literal longer than the row", {0, 0, 0x04, 1, 2, 3, 4, 0}, 2, {1, 2}, true, false},
      {"no terminating zero", {0, 0, 0x81, 3}, 4, {3}, false, true},
      {"run without its value", {0, 0, 0x82}, 4, {}, false, true},
      {"literal cut short", {0, 0, 0x05, 1, 2}, 8, {1, 2}, false, true},
      {"no byte count", {0}, 4, {}, false, true},
      {"empty", {}, 4, {}, false, true},
  });
}
