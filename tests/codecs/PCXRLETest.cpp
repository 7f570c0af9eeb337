#include <gtest/gtest.h>

#include <vector>

#include "codecs/PCXRLE.h"

using namespace kw;
using Bytes = std::vector<uint8_t>;

namespace {
// Decodes into a buffer of Capacity bytes pre-filled with 0xEE; reports what was written.
Bytes Decode(const Bytes& Packed, int32_t Size, size_t Capacity, int32_t* Written = nullptr) {
  TPCXRLE D;
  Bytes Out(Capacity, 0xEE);
  const uint8_t* Src = Packed.data();
  D.Decode(Src, Out.data(), int32_t(Packed.size()), Size);
  EXPECT_EQ(Src, Packed.data());
  if (Written) *Written = D.Written();
  return Out;
}
}  // namespace

TEST(PCXRLE, LiteralsRunsAndEmptyRuns) {
  // 0 and 191 are literals; 0xC3 0x07 is three 7s; 0xC0 0x55 (a run of 0) writes nothing.
  EXPECT_EQ(Decode({0x00, 0xBF, 0xC3, 0x07, 0xC0, 0x55, 0xC1, 0xC5}, 6, 7), (Bytes{0x00, 0xBF, 7, 7, 7, 0xC5, 0xEE}));
}

TEST(PCXRLE, RunsAreCutAtTheOutputSize) {
  int32_t Written = 0;
  // A run of 63 into 5 bytes: exactly 5 are written and decoding ends there.
  EXPECT_EQ(Decode({0xFF, 0x09, 0x01}, 5, 6, &Written), (Bytes{9, 9, 9, 9, 9, 0xEE}));
  EXPECT_EQ(Written, 5);
}

TEST(PCXRLE, ShortSourceStopsAndSaysHowMuchItWrote) {
  int32_t Written = 0;
  // A run header as the last byte has no value: nothing of it is written.
  EXPECT_EQ(Decode({0x01, 0xC4}, 8, 8, &Written), (Bytes{1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(Written, 1);
  Decode({}, 3, 3, &Written);
  EXPECT_EQ(Written, 0);
}

TEST(PCXRLE, RunReaderPiecesJoinUpToOneCall) {
  // Runs of 5 sevens and 3 twos around a literal, read in pieces that cut both runs.
  const Bytes Packed{0xC5, 7, 1, 0xC3, 2, 0x30};
  const Bytes Whole = Decode(Packed, 10, 10);
  for (const std::vector<size_t>& Pieces : {std::vector<size_t>{2, 1, 4, 3}, {5, 5}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {10}}) {
    TPCXRunReader Reader(Packed.data(), Packed.size());
    Bytes Joined(10, 0xEE);
    size_t At = 0;
    for (size_t N : Pieces) At += Reader.Read(Joined.data() + At, N);
    EXPECT_EQ(At, 10u);
    EXPECT_EQ(Joined, Whole);
  }
  // The data ends inside the last piece: it says how much it wrote.
  TPCXRunReader Reader(Packed.data(), Packed.size());
  EXPECT_EQ(Reader.Read(Bytes(12).data(), 12), 10u);
  EXPECT_EQ(Reader.Consumed(), Packed.size());
}
