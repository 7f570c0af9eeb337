/*
 * Maps bit depths to pixel formats and packs hue, saturation and value into a colour, in integers.
 */
#include "picture/BitmapTools.h"

namespace kw {

TPixelFormat BitsToPixelFormat(uint32_t Bits) {
  switch (Bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfCustom;
  }
}

TColor HSVToColor(const THSVColor& Color) {
  int H = Color.Hue % 360, S = Color.Saturation, V = Color.Value;
  int R, G, B;
  if (S == 0) {
    R = G = B = V;
  } else {
    // Hue 90, saturation 255, value 200: sector 1, F 30, P 0, Q 200 * (255 - 127) / 255 = 100, so
    // red 100, green 200, blue 0.
    int Sector = H / 60, F = H % 60;
    int P = V * (255 - S) / 255;
    int Q = V * (255 - S * F / 60) / 255;
    int T = V * (255 - S * (60 - F) / 60) / 255;
    switch (Sector) {
      case 0: R = V, G = T, B = P; break;
      case 1: R = Q, G = V, B = P; break;
      case 2: R = P, G = V, B = T; break;
      case 3: R = P, G = Q, B = V; break;
      case 4: R = T, G = P, B = V; break;
      default: R = V, G = P, B = Q; break;
    }
  }
  return TColor(R) | TColor(G) << 8 | TColor(B) << 16;
}

}  // namespace kw
