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

// A 5-5-5 word (blue in the low five bits) to blue, green and red bytes, each component times 8
// (31 gives 248): the rule of Targa pixels and colour maps.
inline void Word555ToBgr(unsigned Word, uint8_t* Out) {
  Out[0] = uint8_t((Word & 31) << 3), Out[1] = uint8_t(((Word >> 5) & 31) << 3), Out[2] = uint8_t(((Word >> 10) & 31) << 3);
}
// A component of the bitmap's own 15- and 16-bit formats widened to 8 bits by repeating its top
// bits, so that the largest value gives 255. Bits is 5 or 6.
inline uint8_t WidenComponent(unsigned Value, int Bits) { return uint8_t(Value << (8 - Bits) | Value >> (2 * Bits - 8)); }

// Rows of one picture to BGRA quadruples (alpha 255 unless pf32bit). A palette becomes a
// table of quadruples for every index a byte can hold once, not once per row; indices past
// the palette are black.
class TRowsToBGRA {
public:
  TRowsToBGRA(TPixelFormat Format, const TPalette& Palette);
  // Width pixels at Src to Out.
  void operator()(const uint8_t* Src, int Width, uint8_t* Out) const;

private:
  TPixelFormat FFormat;
  std::array<uint32_t, 256> FWords;
};
// One row; a picture's rows go faster through one TRowsToBGRA.
void UnpackRowBGRA(TPixelFormat Format, const TPalette& Palette, const uint8_t* Src, int Width, uint8_t* Out);
// Width BGRA quadruples to Format at Dst (indexed formats through Nearest).
void PackRowBGRA(TPixelFormat Format, const TNearestColour& Nearest, const uint8_t* In, int Width, uint8_t* Dst);
// Palette indices from one packing (1, 4 or 8 bits) to another; indices must fit.
void RepackIndices(const uint8_t* Src, int SrcBits, uint8_t* Dst, int DstBits, int Width);

}  // namespace kw
