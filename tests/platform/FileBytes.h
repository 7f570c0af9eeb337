// Helpers of the platform file tests: patching little-endian fields and feeding truncated files.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace kwtest {

inline void Put16(std::vector<uint8_t>& B, size_t At, uint32_t V) { B[At] = uint8_t(V), B[At + 1] = uint8_t(V >> 8); }
inline void Put32(std::vector<uint8_t>& B, size_t At, uint32_t V) { Put16(B, At, V), Put16(B, At + 2, V >> 16); }

// A picture of class T loaded from Bytes.
template <class T>
T LoadFromBytes(std::vector<uint8_t> Bytes) {
  kw::TMemoryStream S(std::move(Bytes));
  T Picture;
  Picture.LoadFromStream(S);
  return Picture;
}

// Loads proper prefixes of Bytes: each must load or raise kw::Exception (anything else, or a
// sanitizer report, fails the test). Every prefix up to Dense bytes (headers, palettes,
// compressed data) is tried, beyond that every 257th: uncompressed rows all end the same way.
inline void LoadEveryPrefix(const std::vector<uint8_t>& Bytes, const std::function<void(std::vector<uint8_t>)>& Load,
                            size_t Dense = 1300) {
  for (size_t Len = 0; Len < Bytes.size(); Len += Len < Dense ? 1 : 257) {
    try {
      Load(std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + Len));
    } catch (const kw::Exception&) {
    }
  }
}

// Loads Count copies of Bytes with a few bytes from From on changed, mostly in the first 200
// (the headers), and some cut short: each must load or raise kw::Exception. The same seed gives
// the same files.
inline void LoadMutations(const std::vector<uint8_t>& Bytes, int Count, unsigned Seed,
                          const std::function<void(std::vector<uint8_t>)>& Load, size_t From = 0) {
  std::mt19937 Rng(Seed);
  auto Below = [&](size_t N) { return N ? size_t(Rng() % N) : 0; };
  constexpr uint8_t kSpecial[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF};
  for (int k = 0; k < Count; ++k) {
    std::vector<uint8_t> B = Bytes;
    for (int Changes = 1 << Below(4); Changes > 0 && !B.empty(); --Changes) {
      if (B.size() <= From) break;
      size_t At = From + Below(Below(10) < 7 ? std::min<size_t>(B.size() - From, 200) : B.size() - From);
      switch (Below(3)) {
        case 0: B[At] = uint8_t(Rng()); break;
        case 1: B[At] ^= uint8_t(1 << Below(8)); break;
        default: B[At] = kSpecial[Below(std::size(kSpecial))];
      }
    }
    if (Below(5) == 0) B.resize(Below(B.size()));
    try {
      Load(std::move(B));
    } catch (const kw::Exception&) {
    }
  }
}

}  // namespace kwtest
