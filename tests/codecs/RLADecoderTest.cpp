#include <gtest/gtest.h>

#include <vector>

#include "codecs/RLADecoder.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;

TEST(RLADecoder, RunsAndLiteralsUpTo128) {
  std::vector<uint8_t> Packed = {127, 9};  // 128 copies of 9
  Packed.push_back(0x80);                  // -128: 128 literal bytes
  for (int i = 0; i < 128; ++i) Packed.push_back(uint8_t(i));
  Packed.insert(Packed.end(), {0, 4, 0xFE, 1, 2});  // one 4; literal 1 2
  TRLADecoder D;
  const TDecoded R = DecodeExact(D, Packed, 259);
  ASSERT_EQ(R.Out.size(), 259u);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(R.Out[i], 9);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(R.Out[128 + i], i);
  EXPECT_EQ(R.Out[256], 4);
  EXPECT_EQ(R.Out[257], 1);
  EXPECT_EQ(R.Out[258], 2);
  EXPECT_FALSE(R.Result.OutputFull || R.Result.InputEnded);
  EXPECT_EQ(R.Moved, 0u);
}

TEST(RLADecoder, StaysInsideBothBuffersAndSaysWhy) {
  // name, packed, room, output, wanted more room, data ran out
  ExpectDecodeCases<TRLADecoder>({
      {"nothing to decode", {}, 4, {}, false, false},
      {"run longer than the row", {5, 7}, 3, {7, 7, 7}, true, false},
      {"literal longer than the row", {0xFD, 1, 2, 3}, 2, {1, 2}, true, false},
      // The run header is the last counted byte: its value byte lies outside the data.
      {"run header without value", {0, 5, 3}, 4, {5}, false, true},
      {"literal past the data", {0xFC, 1, 2}, 8, {1, 2}, false, true},
  });
}
