// What every decoder promises, tested once over all of them: it reports how it ended in the same
// way, and random input never takes it outside its buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "codecs/GraphicCompression.h"
#include "support/ReaderKit.h"

using namespace kw;
using Bytes = std::vector<uint8_t>;

namespace {

// One call and how it must end.
struct TEnding {
  const char* Name;
  Bytes Packed;
  // Size of the output buffer in bytes, which is also the limit given to the decoder.
  size_t Room;
  // In the order consumed, written, output full, input ended.
  TDecodeResult Expected;
};

// Per decoder: its set-up, its endings, and the shape of its random input (seed, rounds, largest
// packed and unpacked sizes, how a random byte is drawn, the one message it may raise).
template <class D>
struct TTraits;

template <>
struct TTraits<TPCXRLE> {
  // The sizes are drawn modulo these limits, so 200 gives 0 to 199 bytes; empty buffers are among
  // the cases.
  static constexpr uint32_t Seed = 99, Rounds = 2000, MaxPacked = 200, MaxRoom = 500;
  // A PCX run header has its two top bits set. Forcing them in half of the draws raises the share
  // of headers from 1/4 to 5/8, so runs are tested more often.
  static uint8_t Byte(std::mt19937& R) { return uint8_t(R() | (R() & 1 ? 0xC0 : 0)); }
  // Without a generator, Setup must choose the fixed settings that the endings are written for;
  // with one it may draw random settings.
  static void Setup(TPCXRLE&, std::mt19937*) {}
  // Null means that this decoder must not throw, whatever the input.
  static constexpr const char* Error = nullptr;
  static std::vector<TEnding> Endings() {
    // 0xC3 repeats the 7 three times and the 1 stands for itself: 3 bytes in, 4 out.
    return {{"run, literal", {0xC3, 7, 1}, 4, {3, 4, false, false}},
            {"run cut at the output size", {0xC5, 7}, 3, {2, 3, true, false}},
            {"run header without its value", {1, 0xC3}, 4, {2, 1, false, true}}};
  }
};

template <>
struct TTraits<TPackbitsRLE> {
  static constexpr uint32_t Seed = 11, Rounds = 500, MaxPacked = 300, MaxRoom = 400;
  static uint8_t Byte(std::mt19937& R) { return uint8_t(R()); }
  static void Setup(TPackbitsRLE&, std::mt19937*) {}
  static constexpr const char* Error = nullptr;
  static std::vector<TEnding> Endings() {
    // A header n up to 127 announces n + 1 literals, so 0x01 takes two. 0xFE is -2 as a signed
    // byte and repeats the next one 1 + 2 = 3 times.
    return {{"literal of two", {0x01, 'a', 'b'}, 2, {3, 2, false, false}},
            {"run of three into two", {0xFE, 'x'}, 2, {2, 2, true, false}},
            {"literal cut by the data", {0x02, 'a'}, 5, {2, 1, false, true}}};
  }
};

template <>
struct TTraits<TSGIRLE> {
  static constexpr uint32_t Seed = 7, Rounds = 2000, MaxPacked = 200, MaxRoom = 300;
  static uint8_t Byte(std::mt19937& R) { return uint8_t(R()); }
  // Random rounds use samples of 1 or 2 bytes, the endings 1.
  static void Setup(TSGIRLE& D, std::mt19937* R) { D.SetSampleBytes(R ? uint8_t(1 + (*R)() % 2) : 1); }
  static constexpr const char* Error = nullptr;
  static std::vector<TEnding> Endings() {
    // Here the top bit marks a literal and the low bits count: 0x82 copies two bytes, 0x03 repeats
    // three times.
    return {{"literal, end marker", {0x82, 1, 2, 0x00}, 2, {4, 2, false, false}},
            {"run longer than the line", {0x03, 9, 0x00}, 2, {2, 2, true, false}},
            {"literal cut by the data", {0x83, 1}, 5, {2, 1, false, true}}};
  }
};

template <>
struct TTraits<TCUTRLE> {
  static constexpr uint32_t Seed = 6, Rounds = 3000, MaxPacked = 64, MaxRoom = 40;
  static uint8_t Byte(std::mt19937& R) { return uint8_t(R()); }
  static void Setup(TCUTRLE&, std::mt19937*) {}
  static constexpr const char* Error = nullptr;
  static std::vector<TEnding> Endings() {
    // Consumed includes the two count bytes: 2 + 2 + 1 = 5. In the next case the full row stops
    // decoding before the end byte, which leaves 4.
    return {{"count, run, end", {0, 0, 0x82, 7, 0x00}, 2, {5, 2, false, false}},
            {"run longer than the line", {0, 0, 0x83, 7, 0x00}, 2, {4, 2, true, false}},
            {"no end byte", {0, 0, 0x01, 5}, 4, {4, 1, false, true}}};
  }
};

template <>
struct TTraits<TRLADecoder> {
  static constexpr uint32_t Seed = 9, Rounds = 3000, MaxPacked = 64, MaxRoom = 300;
  static uint8_t Byte(std::mt19937& R) { return uint8_t(R()); }
  static void Setup(TRLADecoder&, std::mt19937*) {}
  static constexpr const char* Error = nullptr;
  static std::vector<TEnding> Endings() {
    // The signs are the reverse of PackBits: 0x01 is a run of two, while the negative 0xFD begins
    // a literal.
    return {{"run of two", {0x01, 7}, 2, {2, 2, false, false}},
            {"run of three into two", {0x02, 7}, 2, {2, 2, true, false}},
            {"literal cut by the data", {0xFD, 1}, 5, {2, 1, false, true}}};
  }
};

template <>
struct TTraits<TTIFFLZW> {
  static constexpr uint32_t Seed = 7, Rounds = 300, MaxPacked = 600, MaxRoom = 3000;
  static uint8_t Byte(std::mt19937& R) { return uint8_t(R()); }
  static void Setup(TTIFFLZW&, std::mt19937*) {}
  static constexpr const char* Error = "TIF LZW: invalid opcode.";
  static std::vector<TEnding> Endings() {
    using kwtest::PackCodes;
    // Three 9-bit codes take 27 bits, so 4 bytes. In the second case the decoder notices the full
    // output only on reading the third code, hence 4 of the 5 bytes. Two codes take 18 bits, so 3
    // bytes.
    return {{"clear, 7, end", PackCodes({{256, 9}, {7, 9}, {257, 9}}), 4, {4, 1, false, false}},
            {"a code after the output is full", PackCodes({{256, 9}, {7, 9}, {8, 9}, {257, 9}}), 1, {4, 1, true, false}},
            {"no end code", PackCodes({{256, 9}, {7, 9}}), 4, {3, 1, false, true}}};
  }
};

template <>
struct TTraits<TGIFLZW> {
  static constexpr uint32_t Seed = 1234, Rounds = 3000, MaxPacked = 300, MaxRoom = 2000;
  static uint8_t Byte(std::mt19937& R) { return uint8_t(R()); }
  // Every minimum code size up to the largest (0 to 11); 2 for the endings.
  static void Setup(TGIFLZW& D, std::mt19937* R) { D.SetInitialCodeSize(R ? uint8_t((*R)() % 12) : 2); }
  static constexpr const char* Error = "GIF LZW: invalid opcode.";
  // 3-bit codes, least significant bit first: clear 4, end 5.
  static std::vector<TEnding> Endings() {
    // In the second case 0x8C 0x0A holds the codes 4, 1, 2, 5; the 2 ends in the second byte and
    // finds no room. In the third, 0x0C holds 4 and 1 and leaves two bits, too few for another
    // code.
    return {{"clear, 1, end", {0x4C, 0x01}, 4, {2, 1, false, false}},
            {"a code after the output is full", {0x8C, 0x0A}, 1, {2, 1, true, false}},
            {"no end code", {0x0C}, 4, {1, 1, false, true}}};
  }
};

template <>
struct TTraits<TTargaRLE> {
  static constexpr uint32_t Seed = 5, Rounds = 2000, MaxPacked = 200, MaxRoom = 300;
  static uint8_t Byte(std::mt19937& R) { return uint8_t(R()); }
  // Random rounds use pixels of 1 to 4 bytes, so a packet can also be cut in the middle of a
  // pixel.
  static void Setup(TTargaRLE& D, std::mt19937* R) { D.SetPixelBytes(R ? 1 + (*R)() % 4 : 1); }
  static constexpr const char* Error = nullptr;
  static std::vector<TEnding> Endings() {
    return {{"run of two", {0x81, 7}, 2, {2, 2, false, false}},
            {"run of three into two", {0x82, 7}, 2, {2, 2, true, false}},
            {"raw packet cut by the data", {0x02, 1}, 5, {2, 1, false, true}}};
  }
};

template <class D>
class DecoderContract : public testing::Test {};

using TDecoders = testing::Types<TPCXRLE, TPackbitsRLE, TSGIRLE, TCUTRLE, TRLADecoder, TTIFFLZW, TGIFLZW, TTargaRLE>;
// Each type listed needs its own TTraits specialisation, because the general template is only
// declared; without one the tests do not compile.
TYPED_TEST_SUITE(DecoderContract, TDecoders);

}  // namespace

TYPED_TEST(DecoderContract, ReportsHowItEnded) {
  using T = TTraits<TypeParam>;
  for (const TEnding& E : T::Endings()) {
    SCOPED_TRACE(E.Name);
    TypeParam D;
    T::Setup(D, nullptr);
    Bytes Out(E.Room);
    const TDecodeResult R = D.Decode(E.Packed, Out);
    EXPECT_EQ(R.Consumed, E.Expected.Consumed);
    EXPECT_EQ(R.Written, E.Expected.Written);
    EXPECT_EQ(R.OutputFull, E.Expected.OutputFull);
    EXPECT_EQ(R.InputEnded, E.Expected.InputEnded);
    // The older pointer form reports the same through Result().
    TypeParam Again;
    // A fresh decoder with the same settings, so that its Result() cannot be left over from the
    // call above.
    T::Setup(Again, nullptr);
    const uint8_t* Source = E.Packed.data();
    Again.Decode(Source, Out.data(), int32_t(E.Packed.size()), int32_t(E.Room));
    EXPECT_EQ(Again.Result().Consumed, R.Consumed);
    EXPECT_EQ(Again.Result().Written, R.Written);
  }
}

TYPED_TEST(DecoderContract, RandomInputStaysInsideBothBuffers) {
  using T = TTraits<TypeParam>;
  // The fixed seed repeats the same rounds on each run. Sizes, bytes and settings share this
  // generator, so an added draw changes all the input after it.
  std::mt19937 Rng(T::Seed);
  for (uint32_t Round = 0; Round < T::Rounds; ++Round) {
    // Both buffers on the heap at their exact sizes (one more so that none is null): the
    // sanitizer sees any step outside them.
    const size_t PackedSize = Rng() % T::MaxPacked;
    auto In = std::make_unique<uint8_t[]>(PackedSize + 1);
    for (size_t i = 0; i < PackedSize; ++i) In[i] = T::Byte(Rng);
    const size_t Room = Rng() % T::MaxRoom;
    auto Out = std::make_unique<uint8_t[]>(Room + 1);
    TypeParam D;
    T::Setup(D, &Rng);
    const uint8_t* Source = In.get();
    try {
      D.Decode(Source, Out.get(), int32_t(PackedSize), int32_t(Room));
    } catch (const Exception& E) {
      // Fatal for a decoder without an allowed message; the others may throw, but only with
      // exactly that text.
      ASSERT_TRUE(T::Error) << E.what();
      EXPECT_STREQ(E.what(), T::Error);
      // A call that threw has no ending to compare, so the checks below are skipped.
      continue;
    }
    const TDecodeResult& R = D.Result();
    EXPECT_LE(R.Consumed, PackedSize);
    EXPECT_LE(R.Written, Room);
    // Only the CUT decoder moves Source on, and then by what it consumed.
    const bool Moves = std::is_same_v<TypeParam, TCUTRLE>;
    // For the other decoders Source must still point to the start, and only Consumed tells how far
    // they read.
    EXPECT_EQ(Source, In.get() + (Moves ? R.Consumed : 0));
  }
}
