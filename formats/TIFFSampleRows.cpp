#include "formats/TIFFSampleRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace kw {

namespace {

// An IEEE half-precision value.
float HalfToFloat(uint16_t H) {
  const int Sign = H >> 15 ? -1 : 1;
  const int Exponent = (H >> 10) & 0x1F;
  const int Mantissa = H & 0x3FF;
  if (Exponent == 0) return float(Sign * std::ldexp(double(Mantissa), -24));
  if (Exponent == 31) return Mantissa ? NAN : Sign * INFINITY;
  return float(Sign * std::ldexp(double(Mantissa + 1024), Exponent - 25));
}

template <class T>
T Load(const uint8_t* P) {
  T V;
  std::memcpy(&V, P, sizeof V);
  return V;
}

// The unsigned bits of sample i; signed samples come back as they are stored (two's complement).
uint32_t RawSample(const uint8_t* Row, uint32_t Bits, size_t i) {
  switch (Bits) {
    case 8: return Row[i];
    case 16: return Load<uint16_t>(Row + 2 * i);
    case 32: return Load<uint32_t>(Row + 4 * i);
    case 24: {
      // libtiff leaves 24-bit samples in the machine's order, which is little-endian here.
      const uint8_t* P = Row + 3 * i;
      return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16;
    }
    default: {
      // Packed most significant bit first: gather the sample's bits from up to five bytes.
      const uint64_t First = uint64_t(i) * Bits;
      uint64_t Window = 0;
      const size_t Byte = size_t(First / 8), Bytes = size_t((First % 8 + Bits + 7) / 8);
      for (size_t b = 0; b < Bytes; ++b) Window = Window << 8 | Row[Byte + b];
      const uint32_t Shift = uint32_t(Bytes * 8 - First % 8 - Bits);
      return uint32_t(Window >> Shift) & uint32_t((uint64_t(1) << Bits) - 1);
    }
  }
}

// Calls Put(i, value) for every sample, with the format chosen once outside the loop.
template <class F>
void ForEachNumber(const uint8_t* Row, const TSampleLayout& L, size_t Count, F&& Put) {
  if (L.Kind == TSampleKind::Float) {
    if (L.Bits == 16) for (size_t i = 0; i < Count; ++i) Put(i, double(HalfToFloat(Load<uint16_t>(Row + 2 * i))));
    else if (L.Bits == 32) for (size_t i = 0; i < Count; ++i) Put(i, double(Load<float>(Row + 4 * i)));
    else for (size_t i = 0; i < Count; ++i) Put(i, Load<double>(Row + 8 * i));
  } else if (L.Kind == TSampleKind::Signed) {
    const int64_t Range = int64_t(1) << L.Bits;
    for (size_t i = 0; i < Count; ++i) {
      const int64_t V = RawSample(Row, L.Bits, i);
      Put(i, double(V >= Range / 2 ? V - Range : V));
    }
  } else {
    for (size_t i = 0; i < Count; ++i) Put(i, double(RawSample(Row, L.Bits, i)));
  }
}

// Samples of 1, 2 or 4 bits, scaled exactly (255 is a multiple of 2^n - 1 for these n).
template <uint32_t Bits>
void PackedTo8(const uint8_t* Row, size_t Count, uint8_t* Out, size_t Stride) {
  constexpr uint32_t PerByte = 8 / Bits, Mask = (1u << Bits) - 1, Scale = 255 / Mask;
  for (size_t i = 0; i < Count; ++i) {
    const uint32_t Shift = 8 - Bits * (1 + uint32_t(i % PerByte));
    Out[i * Stride] = uint8_t((Row[i / PerByte] >> Shift & Mask) * Scale);
  }
}

uint8_t UnitTo8(double V) {
  if (!(V > 0)) return 0;  // also NaN
  return V >= 1 ? 255 : uint8_t(std::lround(V * 255));
}

// Every half-precision value's 8-bit sample, worked out once: converting each sample on its own
// costs a power of two and a rounding, which pictures of millions of samples notice.
const std::array<uint8_t, 65536>& HalfTo8Table() {
  static const std::array<uint8_t, 65536> Table = [] {
    std::array<uint8_t, 65536> T{};
    for (uint32_t H = 0; H < T.size(); ++H) T[H] = UnitTo8(HalfToFloat(uint16_t(H)));
    return T;
  }();
  return Table;
}

}  // namespace

void SamplesToNumbers(const uint8_t* Row, const TSampleLayout& Layout, size_t Count, double* Out, size_t Stride) {
  ForEachNumber(Row, Layout, Count, [&](size_t i, double V) { Out[i * Stride] = V; });
}

void SamplesTo8(const uint8_t* Row, const TSampleLayout& L, size_t Count, uint8_t* Out, size_t Stride) {
  if (L.Kind == TSampleKind::Float && L.Bits == 16) {
    const std::array<uint8_t, 65536>& Table = HalfTo8Table();
    for (size_t i = 0; i < Count; ++i) Out[i * Stride] = Table[Load<uint16_t>(Row + 2 * i)];
    return;
  }
  if (L.Kind == TSampleKind::Float) {
    ForEachNumber(Row, L, Count, [&](size_t i, double V) { Out[i * Stride] = UnitTo8(V); });
    return;
  }
  if (L.Kind == TSampleKind::Unsigned && L.Bits == 8) {
    if (Stride == 1) std::memcpy(Out, Row, Count);
    else for (size_t i = 0; i < Count; ++i) Out[i * Stride] = Row[i];
    return;
  }
  if (L.Kind == TSampleKind::Unsigned && L.Bits == 16) {
    // The high byte, as every reader narrows 16-bit samples.
    for (size_t i = 0; i < Count; ++i) Out[i * Stride] = uint8_t(Load<uint16_t>(Row + 2 * i) >> 8);
    return;
  }
  if (L.Kind == TSampleKind::Unsigned && L.Bits == 1) return PackedTo8<1>(Row, Count, Out, Stride);
  if (L.Kind == TSampleKind::Unsigned && L.Bits == 2) return PackedTo8<2>(Row, Count, Out, Stride);
  if (L.Kind == TSampleKind::Unsigned && L.Bits == 4) return PackedTo8<4>(Row, Count, Out, Stride);
  // Flipping the top bit of a two's complement number adds 2^(n-1): the signed range moves up
  // onto the unsigned one.
  const uint32_t Flip = L.Kind == TSampleKind::Signed ? uint32_t(1) << (L.Bits - 1) : 0;
  const uint64_t Max = (uint64_t(1) << L.Bits) - 1;
  for (size_t i = 0; i < Count; ++i)
    Out[i * Stride] = uint8_t(((RawSample(Row, L.Bits, i) ^ Flip) * uint64_t(255) + Max / 2) / Max);
}

void LabToBgr(double L, double A, double B, uint8_t* Bgr) {
  constexpr double Delta = 6.0 / 29.0;
  auto Inverse = [](double T) { return T > Delta ? T * T * T : 3 * Delta * Delta * (T - 4.0 / 29.0); };
  const double Fy = (L + 16) / 116;
  const double X = 0.95047 * Inverse(Fy + A / 500), Y = Inverse(Fy), Z = 1.08883 * Inverse(Fy - B / 200);
  const double Linear[3] = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z,
                            -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                            0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
  for (int c = 0; c < 3; ++c) {
    const double V = Linear[c];
    const double Encoded = V <= 0.0031308 ? 12.92 * V : 1.055 * std::pow(V, 1 / 2.4) - 0.055;
    Bgr[2 - c] = UnitTo8(Encoded);
  }
}

void UnpremultiplyBgra(uint8_t* Bgra, size_t Pixels) {
  for (size_t i = 0; i < Pixels; ++i, Bgra += 4) {
    const uint32_t Alpha = Bgra[3];
    if (Alpha == 255) continue;
    if (Alpha == 0) {
      Bgra[0] = Bgra[1] = Bgra[2] = 0;
      continue;
    }
    auto Divide = [Alpha](uint8_t V) { return uint8_t(std::min<uint32_t>(255, (V * 255u + Alpha / 2) / Alpha)); };
    Bgra[0] = Divide(Bgra[0]), Bgra[1] = Divide(Bgra[1]), Bgra[2] = Divide(Bgra[2]);
  }
}

}  // namespace kw
