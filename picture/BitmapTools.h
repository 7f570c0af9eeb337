// Two small raster helpers: pixel format from bits per pixel, and colours from hue,
// saturation and value.
#pragma once

#include <cstdint>

#include "platform/Bitmap.h"

namespace kw {

// A colour value: red in bits 0-7, green 8-15, blue 16-23.
using TColor = uint32_t;

struct THSVColor {
  int32_t Hue;         // degrees, 0 or more, taken modulo 360
  uint8_t Saturation;  // 0..255
  uint8_t Value;       // 0..255
};

// 1, 4, 8, 15, 16, 24, 32 give their formats; anything else pfCustom.
TPixelFormat BitsToPixelFormat(uint32_t Bits);
// Integer arithmetic throughout, every division truncating.
TColor HSVToColor(const THSVColor& Color);

}  // namespace kw
