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
// One pixel of Bpp bytes as 16-bit lanes. Whole 4- or 8-byte loads, which may read past the
// pixel (Wide), keep the loads clear of the stores before them; the row's last pixels are
// copied out byte-exact.
template <int Bpp, bool Wide>
inline __m128i Load(const uint8_t* P) {
  uint64_t V = 0;
  std::memcpy(&V, P, Wide ? (Bpp <= 4 ? 4 : 8) : Bpp);
  return _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(V)), _mm_setzero_si128());
}

// Stores the low bytes of the 16-bit lanes as one pixel of Bpp bytes.
template <int Bpp>
inline void Store(uint8_t* P, __m128i V) {
  const uint64_t Bytes = uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(V, V)));
  std::memcpy(P, &Bytes, Bpp);
}

inline __m128i Abs16(__m128i V) { return _mm_max_epi16(V, _mm_sub_epi16(_mm_setzero_si128(), V)); }

inline __m128i Select(__m128i Mask, __m128i Yes, __m128i No) {
  return _mm_or_si128(_mm_and_si128(Mask, Yes), _mm_andnot_si128(Mask, No));
}

// Pixels [First, Last) of the row; A is the pixel before First, C the one above A.
template <int Bpp, bool Wide>
void VectorPixels(uint8_t Filter, uint8_t* Row, const uint8_t* Prior, size_t First, size_t Last, __m128i& A, __m128i& C) {
  const __m128i Low = _mm_set1_epi16(0xFF);
  for (size_t i = First; i < Last; ++i) {
    uint8_t* P = Row + i * Bpp;
    const __m128i X = Load<Bpp, Wide>(P), B = Load<Bpp, Wide>(Prior + i * Bpp);
    __m128i Pred;
    if (Filter == 3) {
      Pred = _mm_srli_epi16(_mm_add_epi16(A, B), 1);
    } else {
      // Paeth: a where it is nearest (ties included), else b where it is no farther than c.
      const __m128i BC = _mm_sub_epi16(B, C), AC = _mm_sub_epi16(A, C);
      const __m128i Pa = Abs16(BC), Pb = Abs16(AC), Pc = Abs16(_mm_add_epi16(BC, AC));
      const __m128i NearerBC = Select(_mm_cmplt_epi16(Pc, Pb), C, B);
      Pred = Select(_mm_cmplt_epi16(_mm_min_epi16(Pb, Pc), Pa), NearerBC, A);
      C = B;
    }
    A = _mm_and_si128(_mm_add_epi16(X, Pred), Low);
    Store<Bpp>(P, A);
  }
}

template <int Bpp>
void VectorRow(uint8_t Filter, uint8_t* Row, const uint8_t* Prior, size_t Bytes) {
  const size_t Pixels = Bytes / Bpp, LoadBytes = Bpp <= 4 ? 4 : 8;
  const size_t WidePixels = Bytes >= LoadBytes ? (Bytes - LoadBytes) / Bpp + 1 : 0;  // loads inside the row
  __m128i A = _mm_setzero_si128(), C = _mm_setzero_si128();
  VectorPixels<Bpp, true>(Filter, Row, Prior, 0, WidePixels, A, C);
  VectorPixels<Bpp, false>(Filter, Row, Prior, WidePixels, Pixels, A, C);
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
