// Helpers for the decoder tests: packing LZW codes by hand and taking the strips out of the
// little-endian TIFF files that libtiff's tiffcp writes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kwtest {

// Codes (value, width in bits) packed most significant bit first, the last byte padded with 0.
inline std::vector<uint8_t> PackCodes(const std::vector<std::pair<uint32_t, int>>& Codes) {
  std::vector<uint8_t> Out;
  uint64_t Acc = 0;
  int Bits = 0;
  for (auto [Code, Width] : Codes) {
    Acc = Acc << Width | Code;
    Bits += Width;
    while (Bits >= 8) Out.push_back(uint8_t(Acc >> (Bits - 8))), Bits -= 8;
  }
  if (Bits) Out.push_back(uint8_t(Acc << (8 - Bits)));
  return Out;
}

// The strips of the first directory of a little-endian TIFF file.
inline std::vector<std::vector<uint8_t>> TiffStrips(const std::vector<uint8_t>& F) {
  auto U16 = [&](size_t P) { return uint32_t(F.at(P) | F.at(P + 1) << 8); };
  auto U32 = [&](size_t P) { return U16(P) | U16(P + 2) << 16; };
  size_t Ifd = U32(4);
  uint32_t N = U16(Ifd);
  std::vector<uint32_t> Offsets, Counts;
  for (uint32_t i = 0; i < N; ++i) {
    size_t E = Ifd + 2 + 12 * i;
    uint32_t Tag = U16(E), Type = U16(E + 2), Count = U32(E + 4);
    if (Tag != 273 && Tag != 279) continue;
    uint32_t Width = Type == 3 ? 2 : 4;
    size_t At = Count * Width > 4 ? U32(E + 8) : E + 8;
    auto& V = Tag == 273 ? Offsets : Counts;
    for (uint32_t k = 0; k < Count; ++k) V.push_back(Width == 2 ? U16(At + 2 * k) : U32(At + 4 * k));
  }
  std::vector<std::vector<uint8_t>> Strips;
  for (size_t s = 0; s < Offsets.size(); ++s)
    Strips.emplace_back(F.begin() + Offsets[s], F.begin() + Offsets[s] + Counts.at(s));
  return Strips;
}

}  // namespace kwtest
