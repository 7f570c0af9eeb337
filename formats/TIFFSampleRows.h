// One row of TIFF samples, of any depth and number format, turned into bitmap pixels.
//
// Samples as libtiff leaves them after decompression: 8, 16, 24, 32 and 64 bits wide in the
// machine's byte order, every other width packed most significant bit first, each row starting
// on a byte. Unsigned 16-bit integers give their high byte, as in every other reader; other
// integers of n bits scale to 0..255 as v * 255 / (2^n - 1), signed ones after moving their
// range up by 2^(n-1); floating-point samples map 0..1 to 0..255, clamped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw {

enum class TSampleKind { Unsigned, Signed, Float };

struct TSampleLayout {
  uint32_t Bits = 8;  // 1..32 for integers; 16, 32 or 64 for floating point
  TSampleKind Kind = TSampleKind::Unsigned;
};

// Count samples of Row, each scaled to 0..255, into Out[0], Out[Stride], ...
void SamplesTo8(const uint8_t* Row, const TSampleLayout& Layout, size_t Count, uint8_t* Out, size_t Stride);
// Count samples of Row as numbers (signed integers keep their sign, nothing is scaled).
void SamplesToNumbers(const uint8_t* Row, const TSampleLayout& Layout, size_t Count, double* Out, size_t Stride);

// CIE L*a*b* (L 0..100, D65 white) to sRGB with its transfer curve: blue, green, red bytes.
void LabToBgr(double L, double A, double B, uint8_t* Bgr);

// Colour channels scaled by 255 / alpha, for pictures stored with premultiplied alpha.
void UnpremultiplyBgra(uint8_t* Bgra, size_t Pixels);

}  // namespace kw
