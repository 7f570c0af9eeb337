#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "codecs/GIFLZW.h"

using namespace kw;

namespace {

// Packs codes of the given widths least significant bit first, as GIF stores them.
std::vector<uint8_t> PackCodes(const std::vector<std::pair<uint32_t, int>>& Codes) {
  std::vector<uint8_t> Out;
  uint64_t Acc = 0;
  int Bits = 0;
  for (auto [Code, Width] : Codes) {
    Acc |= uint64_t(Code) << Bits;
    Bits += Width;
    for (; Bits >= 8; Bits -= 8, Acc >>= 8) Out.push_back(uint8_t(Acc));
  }
  if (Bits > 0) Out.push_back(uint8_t(Acc));
  return Out;
}

// Decodes into a buffer of Size bytes pre-filled with 0xEE, so untouched bytes show.
std::vector<uint8_t> Decode(int CodeSize, const std::vector<uint8_t>& Packed, int32_t Size) {
  TGIFLZW D;
  D.SetInitialCodeSize(uint8_t(CodeSize));
  std::vector<uint8_t> Out(size_t(Size), 0xEE);
  // Counting alone must give what decoding writes (the invalid cases below check it fails too).
  TGIFLZW Counter;
  Counter.SetInitialCodeSize(uint8_t(CodeSize));
  std::optional<size_t> Counted;
  try {
    Counted = Counter.CountOutput(Packed.data(), Packed.size(), size_t(Size));
  } catch (const Exception&) {
  }
  const uint8_t* Src = Packed.data();
  D.Decode(Src, Out.data(), int32_t(Packed.size()), Size);
  EXPECT_EQ(Src, Packed.data());  // the source pointer stays
  EXPECT_EQ(Counted, std::optional<size_t>(D.Result().Written));
  return Out;
}

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST(GIFLZW, DecodesCodesPackedLowBitFirst) {
  // Minimum code size 2: clear 4, end 5, 3-bit codes. 4, 1, 5 are the bytes 0x4C 0x01.
  EXPECT_EQ(PackCodes({{4, 3}, {1, 3}, {5, 3}}), (Bytes{0x4C, 0x01}));
  EXPECT_EQ(Decode(2, {0x4C, 0x01}, 3), (Bytes{1, 0xEE, 0xEE}));
  // No leading clear code decodes the same.
  EXPECT_EQ(Decode(2, PackCodes({{1, 3}, {5, 3}}), 2), (Bytes{1, 0xEE}));
}

TEST(GIFLZW, WidthGrowsWhenTheNextFreeCodeReachesAPowerOfTwo) {
  // Size 2: entries 6 = "1 1" and 7 = "1 1"; once slot 7 is filled the codes take 4 bits.
  // Reading code 7 with 3 bits (a decoder that grows late), or the codes after 6 with 4 bits
  // (one that grows early, as TIFF does), gives other bytes or an invalid code.
  auto Packed = PackCodes({{4, 3}, {1, 3}, {1, 3}, {6, 3}, {7, 4}, {0, 4}, {5, 4}});
  EXPECT_EQ(Decode(2, Packed, 9), (Bytes{1, 1, 1, 1, 1, 1, 0, 0xEE, 0xEE}));
  // Minimum size 8: 9-bit codes, clear 256, end 257.
  EXPECT_EQ(Decode(8, PackCodes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}), 5), (Bytes{65, 66, 65, 66, 0xEE}));
}

TEST(GIFLZW, CodeDefinedByItselfRepeatsThePreviousStringAndItsFirstByte) {
  // Size 2: 1, then 6 (the slot being defined) gives "1 1"; then 7 (defined by itself again)
  // gives "1 1 1", and filling slot 7 widens the end code to 4 bits.
  EXPECT_EQ(Decode(2, PackCodes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}), 7), (Bytes{1, 1, 1, 1, 1, 1, 0xEE}));
}

TEST(GIFLZW, FullTableKeepsTwelveBitsAndDecodesUnchanged) {
  // Minimum size 8; roots cycling 0..255 fill the table (entry n = previous root, root), the
  // width growing after slots 511, 1023 and 2047. Then code 4095 with 12 bits, twice, and a
  // clear code that restarts at 9 bits.
  std::vector<std::pair<uint32_t, int>> Codes{{256, 9}, {0, 9}};
  Bytes Expected{0};
  int Width = 9;
  for (uint32_t i = 1, Next = 258; Next < 4096; ++i, ++Next) {
    Codes.push_back({i % 256, Width});
    Expected.push_back(uint8_t(i));
    if (Next == (1u << Width) - 1 && Width < 12) ++Width;
  }
  ASSERT_EQ(Width, 12);
  // Entry 4095 was made from the last two roots.
  const uint8_t A = Expected[Expected.size() - 2], B = Expected.back();
  for (int k = 0; k < 2; ++k) {
    Codes.push_back({4095, 12});
    Expected.insert(Expected.end(), {A, B});
  }
  Codes.push_back({256, 12});
  Codes.push_back({7, 9});
  Expected.push_back(7);
  Codes.push_back({257, 9});
  Expected.push_back(0xEE);
  EXPECT_EQ(Decode(8, PackCodes(Codes), int32_t(Expected.size())), Expected);
}

TEST(GIFLZW, StopsAtEitherBufferEnd) {
  // "1 1 1 1 1 1 0" cut after 4 bytes: the string of the last code is cut, nothing beyond.
  auto Packed = PackCodes({{4, 3}, {1, 3}, {1, 3}, {6, 3}, {7, 4}, {0, 4}, {5, 4}});
  TGIFLZW D;
  D.SetInitialCodeSize(2);
  Bytes Out(6, 0xEE);
  const uint8_t* Src = Packed.data();
  D.Decode(Src, Out.data(), int32_t(Packed.size()), 4);
  EXPECT_EQ(Out, (Bytes{1, 1, 1, 1, 0xEE, 0xEE}));
  // Data that ends early leaves the rest of the destination as it was.
  EXPECT_EQ(Decode(2, Bytes(Packed.begin(), Packed.begin() + 1), 4), (Bytes{1, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(Decode(2, {}, 2), (Bytes{0xEE, 0xEE}));
}

TEST(GIFLZW, RefusesUndefinedCodesAndOversizedCodeSizes) {
  const std::vector<Bytes> Invalid = {
      PackCodes({{4, 3}, {1, 3}, {7, 3}}),  // above the next free code (6)
      PackCodes({{4, 3}, {6, 3}, {1, 3}}),  // first code after a clear names no string yet
      PackCodes({{6, 3}, {6, 3}, {6, 3}}),  // the same at the start, which would loop forever
  };
  for (const Bytes& P : Invalid) {
    TGIFLZW Counter;
    Counter.SetInitialCodeSize(2);
    EXPECT_THROW(Counter.CountOutput(P.data(), P.size(), 16), Exception);
    try {
      Decode(2, P, 16);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), "GIF LZW: invalid opcode.");
    }
  }
  TGIFLZW D;
  EXPECT_THROW(D.SetInitialCodeSize(12), Exception);
  D.SetInitialCodeSize(11);  // clear code 2048, 12-bit codes from the start
  EXPECT_EQ(Decode(11, PackCodes({{2048, 12}, {300, 12}, {2049, 12}}), 2), (Bytes{44, 0xEE}));
  // Roots above 255 stand for their low byte, also inside longer strings: size 9 (clear 512),
  // 257 and 256 are 1 and 0, and entry 514 is "1 0".
  EXPECT_EQ(Decode(9, PackCodes({{512, 10}, {257, 10}, {256, 10}, {514, 10}, {513, 10}}), 5), (Bytes{1, 0, 1, 0, 0xEE}));
}

TEST(GIFLZW, MixedStringLengthsDecodeAndLeaveTheRestAsItWas) {
  // A random stream of valid codes (size 2: roots 0-3), encoded against a plain table of
  // strings: short strings, long ones and the code being defined, in any order.
  std::vector<Bytes> Table{{0}, {1}, {2}, {3}, {}, {}};
  std::vector<std::pair<uint32_t, int>> Codes{{4, 3}, {2, 3}};
  Bytes Expected{2}, Previous{2};
  int Width = 3;
  uint32_t Seed = 7;
  for (uint32_t Next = 6; Next < 600; ++Next) {
    Seed = Seed * 1103515245 + 12345;
    uint32_t Code = (Seed >> 8) % (Next + 1);
    if (Code == 4 || Code == 5) Code = Next;
    Bytes S = Code < Next ? Table[Code] : Previous;
    if (Code == Next) S.push_back(Previous[0]);
    Codes.push_back({Code, Width});
    Expected.insert(Expected.end(), S.begin(), S.end());
    Table.push_back(Previous), Table.back().push_back(S[0]);
    if (Next == (1u << Width) - 1) ++Width;
    Previous = S;
  }
  Codes.push_back({5, Width});
  const Bytes Packed = PackCodes(Codes);
  const int32_t Size = int32_t(Expected.size());

  Bytes WithRoom = Expected;
  WithRoom.insert(WithRoom.end(), 40, 0xEE);
  EXPECT_EQ(Decode(2, Packed, Size + 40), WithRoom);
  EXPECT_EQ(Decode(2, Packed, Size - 3), Bytes(Expected.begin(), Expected.end() - 3));
  // Data that ends early: what was decoded, then the caller's bytes.
  const Bytes Short = Decode(2, Bytes(Packed.begin(), Packed.begin() + Packed.size() / 2), Size);
  const size_t Decoded = size_t(std::find(Short.begin(), Short.end(), 0xEE) - Short.begin());
  EXPECT_GT(Decoded, 100u);
  EXPECT_EQ(Bytes(Short.begin(), Short.begin() + Decoded), Bytes(Expected.begin(), Expected.begin() + Decoded));
  EXPECT_EQ(Short, [&] { Bytes B(Short.begin(), Short.begin() + Decoded); B.resize(Short.size(), 0xEE); return B; }());
}
