// Row converters between the bitmap pixel formats and 32-bit blue-green-red-alpha rows, the
// common ground of every pixel-format change.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace kw {

// Finds the palette entry nearest to a colour: exact matches first, then the smallest
// squared distance. Built once per conversion, not per pixel.
class TNearestColour {
public:
  explicit TNearestColour(const TPalette& Palette);
  uint8_t operator()(uint8_t R, uint8_t G, uint8_t B) const;

private:
  const TPalette* FPalette;
  mutable std::vector<int16_t> FCache;  // 15-bit colour -> index + 1 (0: not yet known)
  std::vector<uint32_t> FExact;         // sorted (rgb << 8 | index)
};

// Width pixels of Format at Src to BGRA quadruples at Out (alpha 255 unless pf32bit).
void UnpackRowBGRA(TPixelFormat Format, const TPalette& Palette, const uint8_t* Src, int Width, uint8_t* Out);
// Width BGRA quadruples to Format at Dst (indexed formats through Nearest).
void PackRowBGRA(TPixelFormat Format, const TNearestColour& Nearest, const uint8_t* In, int Width, uint8_t* Dst);
// Palette indices from one packing (1, 4 or 8 bits) to another; indices must fit.
void RepackIndices(const uint8_t* Src, int SrcBits, uint8_t* Dst, int DstBits, int Width);

}  // namespace kw
