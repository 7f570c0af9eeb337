#include "codecs/TargaRuns.h"

#include <algorithm>
#include <cstring>

namespace kw {

uint32_t TargaPixelBytes(uint32_t ColorDepth) {
  switch (ColorDepth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

TDecodeResult TTargaRLE::Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  const uint8_t* In = Source;
  const uint8_t* const InEnd = Source + PackedSize;
  uint8_t* Out = Dest;
  uint8_t* const OutEnd = Dest + UnpackedSize;
  const uint32_t B = FPixelBytes;
  TDecodeResult R;
  for (;;) {
    if (FRest) {
      // The rest of the current packet, as far as the output (and for raw bytes the data) goes.
      size_t N = std::min(FRest, size_t(OutEnd - Out));
      if (FRun) {
        if (B == 1) {
          if (N) std::memset(Out, FPixel[0], N);
        } else {
          for (size_t i = 0; i < N; ++i) Out[i] = FPixel[(FPhase + i) % B];
          FPhase = uint32_t((FPhase + N) % B);
        }
      } else {
        N = std::min(N, size_t(InEnd - In));
        if (N) std::memcpy(Out, In, N);
        In += N;
      }
      Out += N;
      FRest -= N;
      if (FRest) {
        if (Out == OutEnd) R.OutputFull = true;
        else R.InputEnded = true;
        break;
      }
    }
    if (Out == OutEnd) break;
    if (In == InEnd) {
      R.InputEnded = true;
      break;
    }
    const uint8_t H = *In;
    FRun = H & 128;
    if (FRun) {
      if (size_t(InEnd - In) < 1 + size_t(B)) {
        R.InputEnded = true;
        break;
      }
      std::memcpy(FPixel, In + 1, B);
      FPhase = 0;
      In += 1 + B;
    } else {
      ++In;
    }
    FRest = (size_t(H & 127u) + 1) * B;
  }
  R.Consumed = size_t(In - Source);
  R.Written = size_t(Out - Dest);
  return R;
}

uint32_t UnpackTargaRuns(const uint8_t* Source, uint8_t* Dest, uint32_t Count, uint32_t ColorDepth,
                         uint32_t Available) {
  const uint32_t B = TargaPixelBytes(ColorDepth);
  if (!B) return 0;
  TTargaRLE Decoder;
  Decoder.SetPixelBytes(B);
  const TDecodeResult R = Decoder.Decode({Source, Available}, {Dest, Count});
  if (R.InputEnded) return Available;
  // A packet that reaches past Count counts whole: the rest of a raw packet is passed over too.
  return uint32_t(R.Consumed + (Decoder.RestIsRaw() ? Decoder.Rest() : 0));
}

namespace {
// Pixels are only compared for equality, so comparing their bytes is the same as comparing
// their keys.
bool SamePixel(const uint8_t* A, const uint8_t* B, uint32_t BPP) { return std::memcmp(A, B, BPP) == 0; }
}  // namespace

uint32_t PackTargaRuns(const uint8_t* Source, uint8_t* Dest, int32_t Count, uint32_t BPP) {
  uint8_t* Out = Dest;
  int32_t Remaining = Count;
  const uint8_t* P = Source;
  while (Remaining > 0) {
    // Raw pixels: those before the first pixel that equals its successor.
    int32_t Literal = 0;
    if (Remaining == 1) {
      Literal = 1;
    } else {
      // The answer is capped at 128 anyway, so the walk need not go further.
      const int32_t Limit = std::min(Remaining - 1, 128);
      while (Literal < Limit && !SamePixel(P + Literal * BPP, P + (Literal + 1) * BPP, BPP)) ++Literal;
      if (Literal == Remaining - 1) Literal = Remaining;
    }
    Literal = std::min(Literal, 128);
    if (Literal > 0) {
      *Out++ = uint8_t(Literal - 1);
      std::memcpy(Out, P, size_t(Literal) * BPP);
      Out += size_t(Literal) * BPP;
      P += size_t(Literal) * BPP;
      Remaining -= Literal;
      continue;
    }
    int32_t Repeat = 1;
    while (Repeat < Remaining && Repeat < 128 && SamePixel(P, P + Repeat * BPP, BPP)) ++Repeat;
    *Out++ = uint8_t((Repeat - 1) | 128);
    std::memcpy(Out, P, BPP);
    Out += BPP;
    P += size_t(Repeat) * BPP;
    Remaining -= Repeat;
  }
  return uint32_t(Out - Dest);
}

}  // namespace kw
