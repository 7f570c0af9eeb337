// What the tests check in a written JPEG file: its quantisation tables, its frame type and its
// JFIF header. Reads the marker segments up to the first scan.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kwtest {

struct TJpegFacts {
  std::vector<std::vector<int>> Tables;  // each table's 64 entries in file (zigzag) order
  int FrameMarker = 0;                   // 0xC0 baseline, 0xC1 extended, 0xC2 progressive
  bool JFIF = false;                     // an APP0 "JFIF" segment right after the start marker
};

inline TJpegFacts InspectJpeg(const std::vector<uint8_t>& D) {
  TJpegFacts F;
  size_t i = 2;
  while (i + 4 <= D.size() && D[i] == 0xFF) {
    const int Marker = D[i + 1];
    const size_t Len = size_t(D[i + 2]) << 8 | D[i + 3];
    if (Marker == 0xE0 && i == 2 && D.size() > i + 9 && std::equal(&D[i + 4], &D[i + 9], "JFIF")) F.JFIF = true;
    if (Marker == 0xDB)
      for (size_t p = i + 4; p + 65 <= i + 2 + Len && p + 65 <= D.size(); p += 65)
        F.Tables.emplace_back(&D[p + 1], &D[p + 65]);
    if (Marker >= 0xC0 && Marker <= 0xC2) F.FrameMarker = Marker;
    if (Marker == 0xDA) break;
    i += 2 + Len;
  }
  return F;
}

// The first table of a file libjpeg writes at Quality with baseline tables: the JPEG standard's
// example luminance table, scaled.
inline std::vector<int> LuminanceTable(int Quality) {
  static constexpr int Luma[64] = {16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40,
                                   26, 24, 22, 22, 24, 49, 35, 37, 29, 40, 58, 51, 61, 60, 57, 51,
                                   56, 55, 64, 72, 92, 78, 64, 68, 87, 69, 55, 56, 80, 109, 81, 87,
                                   95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
  const int Q = std::clamp(Quality, 1, 100);
  const int Scale = Q < 50 ? 5000 / Q : 200 - 2 * Q;
  std::vector<int> T(64);
  for (int i = 0; i < 64; ++i) T[i] = std::clamp((Luma[i] * Scale + 50) / 100, 1, 255);
  return T;
}

}  // namespace kwtest
