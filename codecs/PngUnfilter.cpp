// Sub, Average and Paeth each depend on the pixel just unfiltered, so a row is a chain of pixels;
// the bytes of one pixel are independent, and are worked on together: as lanes of a constant
// count (the compiler unrolls them), or with SSE2 as 16-bit lanes of one register per pixel.
#include "codecs/PngUnfilter.h"

#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kw {

namespace {

inline uint8_t Paeth(int A, int B, int C) {
  const int Pa = std::abs(B - C), Pb = std::abs(A - C), Pc = std::abs(A + B - 2 * C);
  return uint8_t(Pa <= Pb && Pa <= Pc ? A : Pb <= Pc ? B : C);
}

template <int Bpp>
void ScalarRow(uint8_t Filter, uint8_t* Row, const uint8_t* Prior, size_t Bytes) {
  const size_t First = Bytes < size_t(Bpp) ? Bytes : size_t(Bpp);
  switch (Filter) {
    case 1:
      for (size_t i = Bpp; i < Bytes; ++i) Row[i] = uint8_t(Row[i] + Row[i - Bpp]);
      break;
    case 3:
      for (size_t i = 0; i < First; ++i) Row[i] = uint8_t(Row[i] + (Prior[i] >> 1));
      for (size_t i = Bpp; i + Bpp <= Bytes; i += Bpp)
        for (int k = 0; k < Bpp; ++k) Row[i + k] = uint8_t(Row[i + k] + ((Row[i + k - Bpp] + Prior[i + k]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < First; ++i) Row[i] = uint8_t(Row[i] + Prior[i]);  // Paeth of (0, b, 0) is b
      for (size_t i = Bpp; i + Bpp <= Bytes; i += Bpp)
        for (int k = 0; k < Bpp; ++k)
          Row[i + k] = uint8_t(Row[i + k] + Paeth(Row[i + k - Bpp], Prior[i + k], Prior[i + k - Bpp]));
      break;
  }
}

#ifdef __SSE2__
// One pixel of Bpp bytes as 16-bit lanes.
template <int Bpp>
inline __m128i Load(const uint8_t* P) {
  uint64_t V = 0;
  std::memcpy(&V, P, Bpp);
  return _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(V)), _mm_setzero_si128());
}

// Adds the predictions Pred (16-bit lanes, 0 to 255) to the pixel at P, stores it, and returns
// it as 16-bit lanes.
template <int Bpp>
inline __m128i AddStore(uint8_t* P, __m128i Pred) {
  uint64_t V = 0;
  std::memcpy(&V, P, Bpp);
  const __m128i Sum = _mm_add_epi8(_mm_cvtsi64_si128(int64_t(V)), _mm_packus_epi16(Pred, Pred));
  V = uint64_t(_mm_cvtsi128_si64(Sum));
  std::memcpy(P, &V, Bpp);
  return _mm_unpacklo_epi8(Sum, _mm_setzero_si128());
}

inline __m128i Abs16(__m128i V) { return _mm_max_epi16(V, _mm_sub_epi16(_mm_setzero_si128(), V)); }

inline __m128i Select(__m128i Mask, __m128i Yes, __m128i No) {
  return _mm_or_si128(_mm_and_si128(Mask, Yes), _mm_andnot_si128(Mask, No));
}

template <int Bpp>
void VectorRow(uint8_t Filter, uint8_t* Row, const uint8_t* Prior, size_t Bytes) {
  const size_t Pixels = Bytes / Bpp;
  __m128i A = _mm_setzero_si128(), C = _mm_setzero_si128();
  if (Filter == 3) {
    for (size_t i = 0; i < Pixels; ++i, Row += Bpp, Prior += Bpp)
      A = AddStore<Bpp>(Row, _mm_srli_epi16(_mm_add_epi16(A, Load<Bpp>(Prior)), 1));
    return;
  }
  for (size_t i = 0; i < Pixels; ++i, Row += Bpp, Prior += Bpp) {
    const __m128i B = Load<Bpp>(Prior);
    const __m128i BC = _mm_sub_epi16(B, C), AC = _mm_sub_epi16(A, C);
    const __m128i Pa = Abs16(BC), Pb = Abs16(AC), Pc = Abs16(_mm_add_epi16(BC, AC));
    const __m128i Least = _mm_min_epi16(Pa, _mm_min_epi16(Pb, Pc));
    // a where it is nearest, else b where it is, else c: the order ties are broken in.
    const __m128i Pred = Select(_mm_cmpeq_epi16(Pa, Least), A, Select(_mm_cmpeq_epi16(Pb, Least), B, C));
    A = AddStore<Bpp>(Row, Pred);
    C = B;
  }
}
#endif

template <int Bpp>
void FilteredRow(uint8_t Filter, uint8_t* Row, const uint8_t* Prior, size_t Bytes) {
#ifdef __SSE2__
  if constexpr (Bpp >= 3) {
    if (Filter >= 3) return VectorRow<Bpp>(Filter, Row, Prior, Bytes);
  }
#endif
  ScalarRow<Bpp>(Filter, Row, Prior, Bytes);
}

}  // namespace

bool UnfilterPngRow(uint8_t Filter, uint8_t* Row, const uint8_t* Prior, size_t Bytes, int BytesPerPixel) {
  if (Filter > 4) return false;
  if (Filter == 0) return true;
  if (Filter == 2) {
    for (size_t i = 0; i < Bytes; ++i) Row[i] = uint8_t(Row[i] + Prior[i]);
    return true;
  }
  switch (BytesPerPixel) {
    case 1: FilteredRow<1>(Filter, Row, Prior, Bytes); break;
    case 2: FilteredRow<2>(Filter, Row, Prior, Bytes); break;
    case 3: FilteredRow<3>(Filter, Row, Prior, Bytes); break;
    case 4: FilteredRow<4>(Filter, Row, Prior, Bytes); break;
    case 6: FilteredRow<6>(Filter, Row, Prior, Bytes); break;
    case 8: FilteredRow<8>(Filter, Row, Prior, Bytes); break;
    default: return false;
  }
  return true;
}

}  // namespace kw
