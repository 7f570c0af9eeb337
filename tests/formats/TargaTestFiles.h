// Targa files built byte by byte for the tests of both Targa readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kwtest {

struct TTgaHeader {
  uint8_t ImageType = 2, Depth = 24, Descriptor = 0x20;
  uint16_t Width = 1, Height = 1;
  uint8_t MapType = 0;
  uint16_t First = 0, MapLength = 0;
  uint8_t EntrySize = 0;
  std::string ID = "";
};

// The 18-byte header, the ID, then Body (colour map and rows).
inline std::vector<uint8_t> Tga(const TTgaHeader& H, const std::vector<uint8_t>& Body) {
  std::vector<uint8_t> F = {uint8_t(H.ID.size()), H.MapType, H.ImageType, uint8_t(H.First), uint8_t(H.First >> 8),
                            uint8_t(H.MapLength), uint8_t(H.MapLength >> 8), H.EntrySize, 0, 0, 0, 0,
                            uint8_t(H.Width), uint8_t(H.Width >> 8), uint8_t(H.Height), uint8_t(H.Height >> 8),
                            H.Depth, H.Descriptor};
  F.insert(F.end(), H.ID.begin(), H.ID.end());
  F.insert(F.end(), Body.begin(), Body.end());
  return F;
}

}  // namespace kwtest
