// Sample converters: put decoded samples into the bitmap's pixel layout. Byte-order reversal for
// big-endian files, 16 to 8 bit narrowing, CMYK, CIE L*a*b* and RGB(A) to the bitmap's
// blue-green-red(-alpha) order, and undoing horizontal differencing.
//
// 16-bit samples are little-endian in memory (big-endian files flip them first) and are reduced
// to their high byte unless a formula says otherwise. Row converters take the samples of one row
// stored pixel by pixel; planar converters one pointer per channel plane. Count is always the
// number of samples (pixels x samples per pixel); an incomplete last pixel is not converted, and
// a depth a converter does not handle writes nothing. Nothing here keeps state or allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw {

void FlipOrder16(void* Values, size_t N);
void FlipOrder32(void* Values, size_t N);
uint32_t FlipValue32(uint32_t Value);

// a x b / c rounded to the nearest integer, halves away from zero (c must not be 0).
int32_t MulDiv(int32_t A, int32_t B, int32_t C);

// The high byte of each of Count 16-bit samples: the one narrowing rule of every reader. BigEndian
// says which byte of a sample is the high one.
void NarrowSamples16(const uint8_t* Source, uint8_t* Dest, size_t Count, bool BigEndian);

// Pixels of red, green and blue bytes to blue, green, red. Source and Dest are the same row or
// do not overlap.
void SwapRedBlue(const uint8_t* Source, uint8_t* Dest, size_t Pixels);

using RowConverter = void (*)(const uint8_t* Source, uint8_t* Dest, uint8_t BitsPerSample, uint32_t Count);

// One output byte per 16-bit sample; BitsPerSample is not consulted.
void NarrowSamples16To8(const uint8_t* Source, uint8_t* Dest, uint8_t BitsPerSample, uint32_t Count);
// C, M, Y, K (0 = no ink), 8 or 16 bits, to blue, green, red.
void CmykRowToBgr(const uint8_t* Source, uint8_t* Dest, uint8_t BitsPerSample, uint32_t Count);
// L* (unsigned), a*, b* (signed), always 8 bits, to blue, green, red.
void LabRowToBgr(const uint8_t* Source, uint8_t* Dest, uint8_t BitsPerSample, uint32_t Count);
// R, G, B, 8 or 16 bits, to blue, green, red.
void RgbRowToBgr(const uint8_t* Source, uint8_t* Dest, uint8_t BitsPerSample, uint32_t Count);
// R, G, B, A, 8 or 16 bits, to blue, green, red, alpha.
void RgbaRowToBgra(const uint8_t* Source, uint8_t* Dest, uint8_t BitsPerSample, uint32_t Count);

void CmykPlanesToBgr(const uint8_t* C, const uint8_t* M, const uint8_t* Y, const uint8_t* K, uint8_t* Dest,
                     uint8_t BitsPerSample, uint32_t Count);
void LabPlanesToBgr(const uint8_t* L, const uint8_t* A, const uint8_t* B, uint8_t* Dest, uint8_t BitsPerSample,
                    uint32_t Count);
void RgbPlanesToBgr(const uint8_t* R, const uint8_t* G, const uint8_t* B, uint8_t* Dest, uint8_t BitsPerSample,
                    uint32_t Count);

// The same with the sRGB transfer curve applied to the linear red, green and blue, so that mid
// grey (L* 50) gives the mid grey a screen shows (119), not a dark one.
void LabPlanesToSrgb(const uint8_t* L, const uint8_t* A, const uint8_t* B, uint8_t* Dest, uint32_t Count);

// Linear light (0 black, 1 white; outside clamped, NaN black) to an sRGB-encoded byte.
uint8_t LinearToSrgbByte(double Value);

// The same through a table of 65536 steps, for pictures of linear samples; built once per
// picture.
class TLinearToSrgb {
public:
  TLinearToSrgb();
  uint8_t operator()(float Value) const {
    if (!(Value > 0)) return 0;
    return Value >= 1 ? 255 : FTable[size_t(Value * float(kSteps) + 0.5f)];
  }

private:
  static constexpr int kSteps = 65535;
  std::vector<uint8_t> FTable;
};

// Horizontal differencing on 8-bit samples with 1, 3 or 4 bytes per pixel: every byte from the
// second pixel on becomes the running sum (mod 256) of its channel. N is the number of pixels
// after the first (the row width - 1).
void UndoDifferencing1(uint8_t* Row, uint32_t N);
void UndoDifferencing3(uint8_t* Row, uint32_t N);
void UndoDifferencing4(uint8_t* Row, uint32_t N);
// The same on 16-bit samples (little-endian in memory, as after FlipOrder16 in a big-endian file)
// with SamplesPerPixel samples a pixel: sums are taken mod 65536, so a carry goes from the low
// byte into the high one.
void UndoDifferencing16(uint8_t* Row, uint32_t N, uint32_t SamplesPerPixel);
// UndoDifferencing16 on three samples a pixel followed by RgbRowToBgr, in one pass: the sums of
// Pixels pixels (the first one as it is) give blue, green and red high bytes at Dest. Row is
// left as it is.
void UndoDifferencing16RgbToBgr(const uint8_t* Row, uint8_t* Dest, uint32_t Pixels);

}  // namespace kw
