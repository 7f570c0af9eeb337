// Helpers of the platform file tests: patching little-endian fields and feeding truncated files.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Exceptions.h"

namespace kwtest {

inline void Put16(std::vector<uint8_t>& B, size_t At, uint32_t V) { B[At] = uint8_t(V), B[At + 1] = uint8_t(V >> 8); }
inline void Put32(std::vector<uint8_t>& B, size_t At, uint32_t V) { Put16(B, At, V), Put16(B, At + 2, V >> 16); }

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

}  // namespace kwtest
