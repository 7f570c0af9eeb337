#include <gtest/gtest.h>


#include "codecs/TIFFLZW.h"
#include "support/ReaderKit.h"

using namespace kw;
using kwtest::PackCodes;

namespace {

constexpr uint32_t Clear = 256, EOI = 257;

// Decodes into a buffer of exactly Size bytes (so the sanitizer sees any overrun) and returns
// what was written.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& Packed, size_t Size) {
  std::vector<uint8_t> Out(Size);
  TTIFFLZW D;
  const uint8_t* Src = Packed.data();
  D.Decode(Src, Out.data(), int32_t(Packed.size()), int32_t(Size));
  EXPECT_EQ(Src, Packed.data()) << "Source is left unchanged";
  Out.resize(size_t(D.OutputCount()));
  return Out;
}

std::string ErrorOf(const std::vector<uint8_t>& Packed, size_t Size) {
  try {
    Lzw(Packed, Size);
  } catch (const Exception& E) {
    return E.what();
  }
  return "";
}

}  // namespace

TEST(TIFFLZW, NineBitCases) {
  struct Case {
    const char* Name;
    std::vector<std::pair<uint32_t, int>> Codes;
    std::vector<uint8_t> Expected;
  };
  const Case Cases[] = {
      {"clear, 7, end", {{Clear, 9}, {7, 9}, {EOI, 9}}, {7}},
      {"no leading clear", {{7, 9}, {EOI, 9}}, {7}},
      {"bytes after the end are ignored", {{7, 9}, {EOI, 9}, {8, 9}, {9, 9}}, {7}},
      {"code equal to the next code", {{7, 9}, {258, 9}}, {7, 7, 7}},
      {"string of an earlier entry", {{1, 9}, {2, 9}, {258, 9}, {EOI, 9}}, {1, 2, 1, 2}},
      {"clear in the middle resets the table", {{1, 9}, {2, 9}, {Clear, 9}, {3, 9}, {258, 9}}, {1, 2, 3, 3, 3}},
      {"bits of an incomplete code are dropped", {{5, 9}, {6, 3}}, {5}},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Lzw(PackCodes(C.Codes), 16), C.Expected) << C.Name;
    // Counting without writing finds the same length, also where the output is too small.
    TTIFFLZW D;
    EXPECT_EQ(D.CountOutput(PackCodes(C.Codes), 16), C.Expected.size()) << C.Name;
    EXPECT_EQ(D.CountOutput(PackCodes(C.Codes), 2), std::min<size_t>(2, C.Expected.size())) << C.Name;
  }
}

TEST(TIFFLZW, InvalidCodes) {
  EXPECT_EQ(ErrorOf(PackCodes({{7, 9}, {259, 9}}), 16), "TIF LZW: invalid opcode.");
  // The first code after a clear must be a byte: no string is defined yet.
  EXPECT_EQ(ErrorOf(PackCodes({{Clear, 9}, {258, 9}}), 16), "TIF LZW: invalid opcode.");
  EXPECT_EQ(ErrorOf(PackCodes({{258, 9}}), 16), "TIF LZW: invalid opcode.");
  EXPECT_THROW(TTIFFLZW().CountOutput(PackCodes({{7, 9}, {259, 9}}), 16), Exception);
}

TEST(TIFFLZW, StopsAtUnpackedSize) {
  // 1, 2, "12", "121": seven bytes, cut at 5; a later invalid code is never looked at.
  auto Packed = PackCodes({{1, 9}, {2, 9}, {258, 9}, {260, 9}, {300, 9}});
  EXPECT_EQ(Lzw(Packed, 5), (std::vector<uint8_t>{1, 2, 1, 2, 1}));
  EXPECT_EQ(Lzw(Packed, 0), std::vector<uint8_t>{});
  EXPECT_EQ(Lzw({}, 10), std::vector<uint8_t>{});
}

TEST(TIFFLZW, CodeWidthGrowsOneCodeEarly) {
  // Every code after the first adds an entry: after 253 of them the next free code is 511
  // and the following code is read with 10 bits; likewise 11 bits at 1023, 12 at 2047.
  std::vector<std::pair<uint32_t, int>> Codes{{Clear, 9}};
  std::vector<uint8_t> Expected;
  uint32_t Next = 258;
  int Width = 9;
  bool First = true;
  for (int i = 0; i < 4000; ++i) {
    uint32_t Byte = uint32_t(i * 7 % 256);
    Codes.push_back({Byte, Width});
    Expected.push_back(uint8_t(Byte));
    if (!First && Next < 4096) ++Next;
    First = false;
    if (Next == (1u << Width) - 1 && Width < 12) ++Width;
  }
  EXPECT_EQ(Width, 12);
  Codes.push_back({EOI, Width});
  EXPECT_EQ(Lzw(PackCodes(Codes), 8000), Expected);
  // The same stream read with one width too few at the change fails or differs.
  auto Late = Codes;
  for (size_t i = 255; i < Late.size(); ++i) Late[i].second = 9;
  std::vector<uint8_t> Out;
  try {
    Out = Lzw(PackCodes(Late), 8000);
  } catch (const Exception&) {
  }
  EXPECT_NE(Out, Expected);
}

TEST(TIFFLZW, FullTableAddsNothingUntilClear) {
  // 3900 single bytes fill the table (entries up to 4095); later codes add nothing and a code
  // of 4095 still refers to the last entry made.
  std::vector<std::pair<uint32_t, int>> Codes;
  std::vector<uint8_t> Expected;
  for (int i = 0; i < 3900; ++i) {
    int Width = i < 254 ? 9 : i < 766 ? 10 : i < 1790 ? 11 : 12;
    Codes.push_back({uint32_t(i % 251), Width});
    Expected.push_back(uint8_t(i % 251));
  }
  // Entry 4095 = byte of code 3837 followed by the first byte of code 3838.
  Codes.push_back({4095, 12});
  Expected.push_back(uint8_t(3837 % 251));
  Expected.push_back(uint8_t(3838 % 251));
  Codes.push_back({Clear, 12});
  Codes.push_back({9, 9});
  Expected.push_back(9);
  EXPECT_EQ(Lzw(PackCodes(Codes), 10000), Expected);
}

namespace {
// Uncompressed and LZW strips of the same picture, made by ImageMagick and libtiff's tiffcp.
struct TLibtiffStrips {
  std::vector<std::vector<uint8_t>> Raw, Packed;
};

TLibtiffStrips MakeStrips(const std::string& Picture, const std::string& Compression) {
  kwtest::TTempDir Tmp;
  std::string Made = (Tmp / "made.tif").string(), Plain = (Tmp / "plain.tif").string(),
              Packed = (Tmp / "packed.tif").string();
  std::string Log;
  EXPECT_EQ(kwtest::RunCommand("convert " + Picture + " -compress none " + Made, &Log), 0) << Log;
  // Tall strips, so that long strips fill the table.
  EXPECT_EQ(kwtest::RunCommand("tiffcp -r 64 -c none " + Made + " " + Plain, &Log), 0) << Log;
  EXPECT_EQ(kwtest::RunCommand("tiffcp -r 64 -c " + Compression + " " + Made + " " + Packed, &Log), 0) << Log;
  return {kwtest::TiffStrips(kwtest::ReadFileBytes(Plain)), kwtest::TiffStrips(kwtest::ReadFileBytes(Packed))};
}
}  // namespace

TEST(TIFFLZW, DecodesLibtiffStrips) {
  // Noise fills the table and forces clears; a gradient makes long strings; one colour makes
  // the longest, each code the one being defined.
  for (std::string Picture : {"-size 400x300 -seed 4 plasma:fractal", "-size 300x200 gradient:red-blue",
                              "-size 512x512 -seed 2 xc: +noise Random -colorspace Gray", "-size 700x400 xc:gray50"}) {
    auto S = MakeStrips(Picture, "lzw");
    ASSERT_EQ(S.Raw.size(), S.Packed.size()) << Picture;
    for (size_t i = 0; i < S.Raw.size(); ++i) {
      EXPECT_EQ(Lzw(S.Packed[i], S.Raw[i].size()), S.Raw[i]) << Picture << " strip " << i;
      EXPECT_EQ(TTIFFLZW().CountOutput(S.Packed[i], S.Raw[i].size()), S.Raw[i].size()) << Picture << " strip " << i;
      // Output that ends early takes a prefix, wherever the end falls within a string.
      for (size_t Less : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(100), size_t(5000)}) {
        if (Less >= S.Raw[i].size()) continue;
        const size_t Room = S.Raw[i].size() - Less;
        auto Out = Lzw(S.Packed[i], Room);
        EXPECT_TRUE(Out.size() == Room && std::equal(Out.begin(), Out.end(), S.Raw[i].begin()))
            << Picture << " strip " << i << " room " << Room;
        EXPECT_EQ(TTIFFLZW().CountOutput(S.Packed[i], Room), Room) << Picture << " strip " << i;
      }
      // Any prefix of the data gives a prefix of the strip, without an error.
      for (size_t Cut : {size_t(0), size_t(1), S.Packed[i].size() / 3, S.Packed[i].size() - 1}) {
        std::vector<uint8_t> Part(S.Packed[i].begin(), S.Packed[i].begin() + Cut);
        auto Out = Lzw(Part, S.Raw[i].size());
        EXPECT_TRUE(std::equal(Out.begin(), Out.end(), S.Raw[i].begin())) << Picture << " cut " << Cut;
      }
    }
  }
}
