/*
 * Turns rows or separate planes of RGB, CMYK and Lab samples into 8-bit pixels stored blue first,
 * and undoes byte order and horizontal differencing. Row and plane versions share the same
 * per-pixel helpers, so both layouts give the same colours. Their Count is the number of samples
 * over all channels; it is divided down to pixels, and a remainder is ignored. Apart from
 * NarrowSamples16 with BigEndian set, 16-bit samples are read low byte first, so big-endian data
 * has to be swapped beforehand. Where a converter looks at BitsPerSample, a depth other than 8 or
 * 16 writes nothing.
 */
#include "codecs/SampleConverters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kw {

void FlipOrder16(void* Values, size_t N) {
  auto* P = static_cast<uint8_t*>(Values);
  for (size_t i = 0; i < N; ++i, P += 2) std::swap(P[0], P[1]);
}

void FlipOrder32(void* Values, size_t N) {
  auto* P = static_cast<uint8_t*>(Values);
  for (size_t i = 0; i < N; ++i, P += 4) {
    std::swap(P[0], P[3]);
    std::swap(P[1], P[2]);
  }
}

uint32_t FlipValue32(uint32_t Value) {
  return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

// A * B / C rounded to nearest, halves away from zero: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5
// gives -3. The product is formed in 64 bits so that it cannot overflow; C must not be 0.
int32_t MulDiv(int32_t A, int32_t B, int32_t C) {
  int64_t Num = int64_t(A) * B;
  int64_t Half = std::llabs(C) / 2;
  bool Negative = (Num < 0) != (C < 0);
  int64_t Q = (std::llabs(Num) + Half) / std::llabs(C);
  return int32_t(Negative ? -Q : Q);
}

namespace {

// The high byte of the little-endian 16-bit sample i.
inline uint8_t High(const uint8_t* P, size_t i) { return P[2 * i + 1]; }
inline uint32_t Sample16(const uint8_t* P, size_t i) { return uint32_t(P[2 * i]) | uint32_t(P[2 * i + 1]) << 8; }
inline uint8_t Clamp(int32_t V) { return uint8_t(std::clamp(V, 0, 255)); }

// Ink and black combine as S + K - S * K / 255, and light is what is left of 255. For S = 100 and
// K = 50 that is 100 - 20 + 50 = 130, so the result is 125.
inline uint8_t Ink8(uint32_t S, uint32_t K) { return Clamp(255 - (int32_t(S) - MulDiv(S, K, 255) + int32_t(K))); }
// The same mix at full 16-bit precision; only the finished sum is cut to its high byte.
inline uint8_t Ink16(uint32_t S, uint32_t K) {
  return Clamp(255 - ((int32_t(S) - MulDiv(int32_t(S), int32_t(K), 65535) + int32_t(K)) >> 8));
}

// L* (unsigned byte), a*, b* (signed) to linear red, green, blue (1 is white).
void LabToLinear(uint8_t LByte, int8_t AByte, int8_t BByte, double* Rgb) {
  // The byte's 0 to 255 becomes an L* of 0 to 100.
  double L = LByte / 2.55, a = AByte, b = BByte;
  double fy = (L + 16) / 116;
  double X, Y, Z;
  // Near black the cube gives way to the straight segment of the CIE curve. The divisors 3893.5
  // and 1557.4 are 500 and 200 times its slope, 7.787.
  if (L < 7.9996) {
    Y = L / 903.3;
    X = Y + a / 3893.5;
    Z = Y - b / 1557.4;
  } else {
    double fx = fy + a / 500, fz = fy - b / 200;
    X = fx * fx * fx;
    Y = fy * fy * fy;
    Z = fz * fz * fz;
  }
  // X, Y and Z are relative to white, so each row of factors adds up to about 1 and white comes
  // out as about 1, 1, 1. Strong colours can fall outside 0 to 1, which callers must clamp.
  Rgb[0] = 2.998 * X - 1.458 * Y - 0.541 * Z;
  Rgb[1] = -0.952 * X + 1.893 * Y + 0.059 * Z;
  Rgb[2] = 0.099 * X - 0.198 * Y + 1.099 * Z;
}

// Scales the linear values straight to bytes, without the sRGB curve that LabPlanesToSrgb applies.
void LabPixel(uint8_t LByte, int8_t AByte, int8_t BByte, uint8_t* Out) {
  double Rgb[3];
  LabToLinear(LByte, AByte, BByte, Rgb);
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  auto ToByte = [](double V) { return uint8_t(std::clamp(std::nearbyint(V * 255), 0.0, 255.0)); };
  Out[0] = ToByte(Rgb[2]);
  Out[1] = ToByte(Rgb[1]);
  Out[2] = ToByte(Rgb[0]);
}

// N counts the pixels after the first, so the row holds P * (N + 1) bytes. Going upwards matters:
// each byte adds a left neighbour that is already final. With P = 3 and N = 1, the bytes 10 20 30
// 1 2 3 become 10 20 30 11 22 33.
template <int P>
void UndoDifferencing(uint8_t* Row, uint32_t N) {
  const size_t End = size_t(P) * N;
  for (size_t i = 0; i < End; ++i) Row[i + P] = uint8_t(Row[i + P] + Row[i]);
}

// The running sums of P interleaved 16-bit channels, held in registers from pixel to pixel.
template <int P>
void UndoDifferencing16Of(uint8_t* Row, uint32_t N) {
  uint32_t Sum[P];
  // The first pixel is read even when N is 0, so the row must hold at least one.
  for (int c = 0; c < P; ++c) Sum[c] = Sample16(Row, size_t(c));
  for (uint8_t* Px = Row + 2 * P; N > 0; --N, Px += 2 * P)
    for (int c = 0; c < P; ++c) {
      Sum[c] += Sample16(Px, size_t(c));
      Px[2 * c] = uint8_t(Sum[c]), Px[2 * c + 1] = uint8_t(Sum[c] >> 8);
    }
}

}  // namespace

// Keeps the high byte without rounding. Dest may equal Source, since byte i lands at or before the
// sample just read.
void NarrowSamples16(const uint8_t* Source, uint8_t* Dest, size_t Count, bool BigEndian) {
  if (BigEndian) {
    for (size_t i = 0; i < Count; ++i) Dest[i] = Source[2 * i];
  } else {
    for (size_t i = 0; i < Count; ++i) Dest[i] = High(Source, i);
  }
}

void SwapRedBlue(const uint8_t* Source, uint8_t* Dest, size_t Pixels) {
  size_t i = 0;
#ifdef __SSE2__
  // Five pixels a step through 16-byte loads and stores: red and blue move two bytes along the
  // whole register. The 16th byte is stored as it came and put right by the next step (or by the
  // pixel loop below). Each block is loaded before the one ahead of it is stored, which keeps the
  // swap right in place and spares the processor a load that overlaps a store still in flight.
  const __m128i Green = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, -1);
  const __m128i Blue = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
  const __m128i Red = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
  auto Load = [Source](size_t Pixel) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + 3 * Pixel)); };
  auto Store = [&](size_t Pixel, __m128i X) {
    const __m128i Y = _mm_or_si128(_mm_and_si128(X, Green), _mm_or_si128(_mm_and_si128(_mm_srli_si128(X, 2), Blue),
                                                                          _mm_and_si128(_mm_slli_si128(X, 2), Red)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + 3 * Pixel), Y);
  };
  // A row of five pixels is only 15 bytes, too short for one register, and is left to the pixel
  // loop.
  if (3 * Pixels >= 16) {
    __m128i X = Load(0);
    // Goes on only while the next load stays inside the row. With 11 pixels (33 bytes) the blocks
    // at 0 and 5 are loaded, the one at 10 would end at byte 46, and the last pixel is swapped
    // singly.
    for (; 3 * (i + 5) + 16 <= 3 * Pixels; i += 5) {
      const __m128i Next = Load(i + 5);
      Store(i, X);
      X = Next;
    }
    Store(i, X);
    i += 5;
  }
#endif
  for (; i < Pixels; ++i) {
    const uint8_t R = Source[3 * i], G = Source[3 * i + 1], B = Source[3 * i + 2];
    Dest[3 * i] = B, Dest[3 * i + 1] = G, Dest[3 * i + 2] = R;
  }
}

// Here Count is the number of samples to write, whatever the channels; the depth is not looked at.
void NarrowSamples16To8(const uint8_t* Source, uint8_t* Dest, uint8_t, uint32_t Count) {
  NarrowSamples16(Source, Dest, Count, false);
}

// Dest must not overlap Source: Dest[0] is stored before Source[0] is read.
void CmykRowToBgr(const uint8_t* Source, uint8_t* Dest, uint8_t BitsPerSample, uint32_t Count) {
  const uint32_t Pixels = Count / 4;
  if (BitsPerSample == 8) {
    for (uint32_t i = 0; i < Pixels; ++i, Source += 4, Dest += 3) {
      uint32_t K = Source[3];
      Dest[0] = Ink8(Source[2], K), Dest[1] = Ink8(Source[1], K), Dest[2] = Ink8(Source[0], K);
    }
  } else if (BitsPerSample == 16) {
    for (uint32_t i = 0; i < Pixels; ++i, Source += 8, Dest += 3) {
      uint32_t K = Sample16(Source, 3);
      Dest[0] = Ink16(Sample16(Source, 2), K), Dest[1] = Ink16(Sample16(Source, 1), K);
      Dest[2] = Ink16(Sample16(Source, 0), K);
    }
  }
}

void LabRowToBgr(const uint8_t* Source, uint8_t* Dest, uint8_t, uint32_t Count) {
  const uint32_t Pixels = Count / 3;
  for (uint32_t i = 0; i < Pixels; ++i, Source += 3, Dest += 3)
    LabPixel(Source[0], int8_t(Source[1]), int8_t(Source[2]), Dest);
}

void RgbRowToBgr(const uint8_t* Source, uint8_t* Dest, uint8_t BitsPerSample, uint32_t Count) {
  const uint32_t Pixels = Count / 3;
  if (BitsPerSample == 8) {
    SwapRedBlue(Source, Dest, Pixels);
  } else if (BitsPerSample == 16) {
    for (uint32_t i = 0; i < Pixels; ++i, Source += 6, Dest += 3)
      Dest[0] = High(Source, 2), Dest[1] = High(Source, 1), Dest[2] = High(Source, 0);
  }
}

// Unlike SwapRedBlue this cannot work in place, as Dest[0] is overwritten before Source[0] is
// read. Alpha is copied, not multiplied in.
void RgbaRowToBgra(const uint8_t* Source, uint8_t* Dest, uint8_t BitsPerSample, uint32_t Count) {
  const uint32_t Pixels = Count / 4;
  if (BitsPerSample == 8) {
    for (uint32_t i = 0; i < Pixels; ++i, Source += 4, Dest += 4)
      Dest[0] = Source[2], Dest[1] = Source[1], Dest[2] = Source[0], Dest[3] = Source[3];
  } else if (BitsPerSample == 16) {
    for (uint32_t i = 0; i < Pixels; ++i, Source += 8, Dest += 4)
      Dest[0] = High(Source, 2), Dest[1] = High(Source, 1), Dest[2] = High(Source, 0), Dest[3] = High(Source, 3);
  }
}

// Count covers the four planes together: 400 means 100 samples from each.
void CmykPlanesToBgr(const uint8_t* C, const uint8_t* M, const uint8_t* Y, const uint8_t* K, uint8_t* Dest,
                     uint8_t BitsPerSample, uint32_t Count) {
  const uint32_t Pixels = Count / 4;
  if (BitsPerSample == 8) {
    for (uint32_t i = 0; i < Pixels; ++i, Dest += 3)
      Dest[0] = Ink8(Y[i], K[i]), Dest[1] = Ink8(M[i], K[i]), Dest[2] = Ink8(C[i], K[i]);
  } else if (BitsPerSample == 16) {
    for (uint32_t i = 0; i < Pixels; ++i, Dest += 3) {
      uint32_t k = Sample16(K, i);
      Dest[0] = Ink16(Sample16(Y, i), k), Dest[1] = Ink16(Sample16(M, i), k), Dest[2] = Ink16(Sample16(C, i), k);
    }
  }
}

void LabPlanesToBgr(const uint8_t* L, const uint8_t* A, const uint8_t* B, uint8_t* Dest, uint8_t, uint32_t Count) {
  const uint32_t Pixels = Count / 3;
  for (uint32_t i = 0; i < Pixels; ++i, Dest += 3) LabPixel(L[i], int8_t(A[i]), int8_t(B[i]), Dest);
}

void LabPlanesToSrgb(const uint8_t* L, const uint8_t* A, const uint8_t* B, uint8_t* Dest, uint32_t Count) {
  const uint32_t Pixels = Count / 3;
  for (uint32_t i = 0; i < Pixels; ++i, Dest += 3) {
    double Rgb[3];
    LabToLinear(L[i], int8_t(A[i]), int8_t(B[i]), Rgb);
    Dest[0] = LinearToSrgbByte(Rgb[2]), Dest[1] = LinearToSrgbByte(Rgb[1]), Dest[2] = LinearToSrgbByte(Rgb[0]);
  }
}

uint8_t LinearToSrgbByte(double Value) {
  // Written as a negation so that NaN also ends here and never reaches the rounding.
  if (!(Value > 0)) return 0;
  if (Value >= 1) return 255;
  // The sRGB curve, straight near black and a power above: 0.5 encodes to about 0.735, which gives
  // 188.
  const double Encoded = Value <= 0.0031308 ? 12.92 * Value : 1.055 * std::pow(Value, 1 / 2.4) - 0.055;
  return uint8_t(std::lround(Encoded * 255));
}

// One entry more than kSteps, so that both 0 and 1 have their own; entry i holds the byte for i /
// kSteps.
TLinearToSrgb::TLinearToSrgb() : FTable(size_t(kSteps) + 1) {
  for (int i = 0; i <= kSteps; ++i) FTable[size_t(i)] = LinearToSrgbByte(double(i) / kSteps);
}

void RgbPlanesToBgr(const uint8_t* R, const uint8_t* G, const uint8_t* B, uint8_t* Dest, uint8_t BitsPerSample,
                    uint32_t Count) {
  const uint32_t Pixels = Count / 3;
  if (BitsPerSample == 8) {
    for (uint32_t i = 0; i < Pixels; ++i, Dest += 3) Dest[0] = B[i], Dest[1] = G[i], Dest[2] = R[i];
  } else if (BitsPerSample == 16) {
    for (uint32_t i = 0; i < Pixels; ++i, Dest += 3) Dest[0] = High(B, i), Dest[1] = High(G, i), Dest[2] = High(R, i);
  }
}

void UndoDifferencing1(uint8_t* Row, uint32_t N) { UndoDifferencing<1>(Row, N); }
void UndoDifferencing3(uint8_t* Row, uint32_t N) { UndoDifferencing<3>(Row, N); }
void UndoDifferencing4(uint8_t* Row, uint32_t N) { UndoDifferencing<4>(Row, N); }

// Undoes the differencing and narrows in one pass, leaving Row as it was. Pixels counts the first
// pixel too, unlike N in the other routines. The sums keep all 16 bits because low bytes carry:
// 0x12F0 plus 0x0020 is 0x1310, giving 0x13, where adding high bytes alone would give 0x12.
void UndoDifferencing16RgbToBgr(const uint8_t* Row, uint8_t* Dest, uint32_t Pixels) {
  if (Pixels == 0) return;
  uint32_t R = Sample16(Row, 0), G = Sample16(Row, 1), B = Sample16(Row, 2);
  for (;;) {
    Dest[0] = uint8_t(B >> 8), Dest[1] = uint8_t(G >> 8), Dest[2] = uint8_t(R >> 8);
    // Leaves before the pointers move, so nothing past the last pixel is read.
    if (--Pixels == 0) break;
    Row += 6, Dest += 3;
    R += Sample16(Row, 0), G += Sample16(Row, 1), B += Sample16(Row, 2);  // bits 8 to 15 are those mod 65536
  }
}

void UndoDifferencing16(uint8_t* Row, uint32_t N, uint32_t SamplesPerPixel) {
  switch (SamplesPerPixel) {
    case 1: return UndoDifferencing16Of<1>(Row, N);
    case 3: return UndoDifferencing16Of<3>(Row, N);
    case 4: return UndoDifferencing16Of<4>(Row, N);
    // Other channel counts add in memory, sample by sample, to the finished one SamplesPerPixel
    // back. N is again the number of pixels after the first.
    default: {
      const size_t Step = SamplesPerPixel, End = Step * N;
      for (size_t i = 0; i < End; ++i) {
        const uint32_t Sum = Sample16(Row, i + Step) + Sample16(Row, i);
        Row[2 * (i + Step)] = uint8_t(Sum), Row[2 * (i + Step) + 1] = uint8_t(Sum >> 8);
      }
    }
  }
}

}  // namespace kw
