/*
 * Tests TPackbitsRLE with hand-written packets and then with strips that tiffcp packs from
 * generated pictures. Both go through Unpack, which returns just the bytes the decoder reports as
 * written, so short input shows as a shorter vector.
 */
#include <gtest/gtest.h>


#include "codecs/PackbitsRLE.h"
#include "support/ReaderKit.h"

using namespace kw;

namespace {
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& Packed, size_t Size) {
  std::vector<uint8_t> Out(Size);
  TPackbitsRLE D;
  const uint8_t* Src = Packed.data();
  D.Decode(Src, Out.data(), int32_t(Packed.size()), int32_t(Size));
  // Cuts the zero-filled rest, so {0, 9, 254} into 8 bytes compares as {9} and not as 9 and seven
  // zeros.
  Out.resize(size_t(D.OutputCount()));
  return Out;
}
}  // namespace

TEST(PackbitsRLE, Cases) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Packed;
    size_t Size;
    std::vector<uint8_t> Expected;
  };
  // A header n up to 127 announces n + 1 literals; from 129 on the next byte is repeated 257 - n
  // times, so 254, 7 gives three 7s.
  const Case Cases[] = {
      {"literal of one", {0, 'X'}, 8, {'X'}},
      {"run of two", {255, 'X'}, 8, {'X', 'X'}},
      {"-128 is a no-op", {128, 0, 'Y'}, 8, {'Y'}},
      {"run of 128", {129, 3}, 200, std::vector<uint8_t>(128, 3)},
      {"literal longer than the data copies what is there", {5, 1, 2}, 8, {1, 2}},
      {"run without its value", {0, 9, 254}, 8, {9}},
      {"run cut at the output's end", {253, 4, 0, 5}, 3, {4, 4, 4}},
      {"literal cut at the output's end", {3, 1, 2, 3, 4}, 2, {1, 2}},
      {"mixed", {2, 1, 2, 3, 254, 7, 0, 8}, 16, {1, 2, 3, 7, 7, 7, 8}},
  };
  for (const Case& C : Cases) EXPECT_EQ(Unpack(C.Packed, C.Size), C.Expected) << C.Name;
}

TEST(PackbitsRLE, DecodesLibtiffStrips) {
  for (std::string Picture : {"-size 300x200 gradient:red-blue", "-size 257x100 -seed 3 plasma:fractal"}) {
    kwtest::TTempDir Tmp;
    std::string Made = (Tmp / "made.tif").string(), Plain = (Tmp / "plain.tif").string(),
                Packed = (Tmp / "packed.tif").string();
    ASSERT_EQ(kwtest::RunCommand("convert " + Picture + " -compress none " + Made), 0);
    // The same 16 rows per strip in both files let raw strip i supply the expected bytes and size
    // for packed strip i.
    ASSERT_EQ(kwtest::RunCommand("tiffcp -r 16 -c none " + Made + " " + Plain), 0);
    ASSERT_EQ(kwtest::RunCommand("tiffcp -r 16 -c packbits " + Made + " " + Packed), 0);
    auto Raw = kwtest::TiffStrips(kwtest::ReadFileBytes(Plain));
    auto Strips = kwtest::TiffStrips(kwtest::ReadFileBytes(Packed));
    ASSERT_EQ(Raw.size(), Strips.size());
    for (size_t i = 0; i < Raw.size(); ++i) EXPECT_EQ(Unpack(Strips[i], Raw[i].size()), Raw[i]) << Picture << i;
  }
}
