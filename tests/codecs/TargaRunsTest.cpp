/*
 * Tests UnpackTargaRuns and PackTargaRuns, first apart on small cases and then together on random
 * pixels. Their units differ: unpacking takes the output size in bytes and a depth in bits,
 * packing takes a pixel count and bytes per pixel. A final loop feeds random bytes to the unpacker
 * and compares no result, leaving it to the exact buffer sizes to expose a stray access.
 */
#include <gtest/gtest.h>

#include <random>

#include "codecs/TargaRuns.h"

using namespace kw;

namespace {
struct TUnpacked {
  std::vector<uint8_t> Out;
  uint32_t Consumed;
};
// Source and output are sized exactly, so the sanitizer sees any access beyond them.
TUnpacked Unpack(const std::vector<uint8_t>& Packed, uint32_t Count, uint32_t Depth) {
  std::vector<uint8_t> Out(Count, 0xEE);
  uint32_t Consumed = UnpackTargaRuns(Packed.data(), Out.data(), Count, Depth, uint32_t(Packed.size()));
  return {Out, Consumed};
}
}  // namespace

TEST(UnpackTargaRuns, Cases) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Packed;
    uint32_t Count, Depth;
    std::vector<uint8_t> Expected;
    uint32_t Consumed;
  };
  // The header's low seven bits hold the pixel count less one and its top bit marks a run: 0x82, 5
  // is three 5s, and 0x01 opens two raw pixels.
  const Case Cases[] = {
      {"run of three at 8 bits", {0x82, 5, 0x99}, 3, 8, {5, 5, 5}, 2},
      {"raw packet", {0x01, 1, 2, 0x80, 3}, 3, 8, {1, 2, 3}, 5},
      {"15 bits are 2 bytes", {0x81, 0x34, 0x12}, 4, 15, {0x34, 0x12, 0x34, 0x12}, 3},
      {"16 bits", {0x00, 0x34, 0x12}, 2, 16, {0x34, 0x12}, 3},
      {"24 bits", {0x81, 1, 2, 3}, 6, 24, {1, 2, 3, 1, 2, 3}, 4},
      {"32 bits", {0x00, 1, 2, 3, 4}, 4, 32, {1, 2, 3, 4}, 5},
      // A packet reaching past the row is cut in the output but counts whole.
      {"run past the end", {0x85, 7}, 2, 8, {7, 7}, 2},
      {"raw past the end", {0x03, 1, 2, 3, 4, 0x80}, 2, 8, {1, 2}, 5},
      {"cut inside a 24-bit pixel", {0x81, 1, 2, 3}, 4, 24, {1, 2, 3, 1}, 4},
      // Data that ends early writes what is there and ends.
      {"raw packet cut by the data", {0x03, 1, 2}, 4, 8, {1, 2, 0xEE, 0xEE}, 3},
      // The data ends inside a packet's unused part: the packet still counts whole.
      {"unused part beyond the data", {0x03, 1, 2}, 2, 8, {1, 2}, 5},
      {"run without its pixel", {0x00, 9, 8, 7, 0x82, 1, 2}, 6, 24, {9, 8, 7, 0xEE, 0xEE, 0xEE}, 7},
      {"no data", {}, 3, 8, {0xEE, 0xEE, 0xEE}, 0},
      {"depth 12 does nothing", {0x82, 5}, 3, 12, {0xEE, 0xEE, 0xEE}, 0},
  };
  for (const Case& C : Cases) {
    auto R = Unpack(C.Packed, C.Count, C.Depth);
    EXPECT_EQ(R.Out, C.Expected) << C.Name;
    EXPECT_EQ(R.Consumed, C.Consumed) << C.Name;
  }
}

TEST(PackTargaRuns, Cases) {
  auto Pack = [](const std::vector<uint8_t>& Pixels, uint32_t BPP) {
    // Room for the worst case, one header per pixel: three 1-byte pixels get 6 bytes, of which the
    // first case below uses 4.
    std::vector<uint8_t> Out(Pixels.size() / BPP * (BPP + 1));
    Out.resize(PackTargaRuns(Pixels.data(), Out.data(), int32_t(Pixels.size() / BPP), BPP));
    return Out;
  };
  EXPECT_EQ(Pack({1, 2, 3}, 1), (std::vector<uint8_t>{0x02, 1, 2, 3}));
  EXPECT_EQ(Pack({9}, 1), (std::vector<uint8_t>{0x00, 9}));
  // A packet holds at most 128 pixels, so 200 equal ones split into 0xFF for 128 and 0xC7 for 72.
  EXPECT_EQ(Pack(std::vector<uint8_t>(200, 4), 1), (std::vector<uint8_t>{0xFF, 4, 0xC7, 4}));
  EXPECT_EQ(Pack({1, 2, 2, 2, 3}, 1), (std::vector<uint8_t>{0x00, 1, 0x82, 2, 0x00, 3}));
  // Pixels compare by all their bytes.
  EXPECT_EQ(Pack({1, 2, 1, 3, 1, 3}, 2), (std::vector<uint8_t>{0x00, 1, 2, 0x81, 1, 3}));
  std::vector<uint8_t> Different(130 * 3);
  for (size_t i = 0; i < Different.size(); ++i) Different[i] = uint8_t(i);
  auto P = Pack(Different, 3);
  // No two neighbours are equal, so 130 pixels become raw packets of 128 and 2: header 127 at
  // index 0, then header 1 after 1 + 384 bytes, at index 385.
  EXPECT_EQ(P.size(), 2 + 130 * 3u);
  EXPECT_EQ(P[0], 127);
  EXPECT_EQ(P[1 + 128 * 3], 1);
}

TEST(TargaRuns, RoundTripAndRandomInput) {
  std::mt19937 Rng(5);
  for (uint32_t BPP : {1u, 2u, 3u, 4u}) {
    for (int i = 0; i < 50; ++i) {
      int32_t Count = int32_t(Rng() % 700) + 1;
      std::vector<uint8_t> Pixels(size_t(Count) * BPP);
      for (size_t p = 0; p < Pixels.size(); p += BPP) {
        // About two pixels in three copy the one before, which the first pixel lacks; fresh bytes
        // take just four values, so runs and raw packets get mixed lengths.
        bool Repeat = p >= BPP && Rng() % 3 != 0;
        for (uint32_t b = 0; b < BPP; ++b) Pixels[p + b] = Repeat ? Pixels[p - BPP + b] : uint8_t(Rng() % 4);
      }
      std::vector<uint8_t> Packed(size_t(Count) * (BPP + 1));
      Packed.resize(PackTargaRuns(Pixels.data(), Packed.data(), Count, BPP));
      auto R = Unpack(Packed, uint32_t(Pixels.size()), BPP == 2 ? 16 : BPP * 8);
      EXPECT_EQ(R.Out, Pixels);
      EXPECT_EQ(R.Consumed, Packed.size());
    }
  }
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> Packed(Rng() % 200);
    for (auto& B : Packed) B = uint8_t(Rng());
    Unpack(Packed, Rng() % 300, std::array<uint32_t, 5>{8, 15, 16, 24, 32}[Rng() % 5]);
  }
}
