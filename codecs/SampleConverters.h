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

namespace kw {

void FlipOrder16(void* Values, size_t N);
void FlipOrder32(void* Values, size_t N);
uint32_t FlipValue32(uint32_t Value);

// a x b / c rounded to the nearest integer, halves away from zero (c must not be 0).
int32_t MulDiv(int32_t A, int32_t B, int32_t C);

// The high byte of each of Count 16-bit samples: the one narrowing rule of every reader. BigEndian
// says which byte of a sample is the high one.
void NarrowSamples16(const uint8_t* Source, uint8_t* Dest, size_t Count, bool BigEndian);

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

// Horizontal differencing on 8-bit samples with 1, 3 or 4 bytes per pixel: every byte from the
// second pixel on becomes the running sum (mod 256) of its channel. N is the number of pixels
// after the first (the row width - 1).
void UndoDifferencing1(uint8_t* Row, uint32_t N);
void UndoDifferencing3(uint8_t* Row, uint32_t N);
void UndoDifferencing4(uint8_t* Row, uint32_t N);

}  // namespace kw
