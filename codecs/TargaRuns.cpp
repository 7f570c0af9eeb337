#include "codecs/TargaRuns.h"

#include <algorithm>
#include <cstring>

namespace kw {

uint32_t UnpackTargaRuns(const uint8_t* Source, uint8_t* Dest, uint32_t Count, uint32_t ColorDepth,
                         uint32_t Available) {
  uint32_t B;
  switch (ColorDepth) {
    case 8: B = 1; break;
    case 15:
    case 16: B = 2; break;
    case 24: B = 3; break;
    case 32: B = 4; break;
    default: return 0;
  }
  uint64_t Consumed = 0, Produced = 0;
  while (Produced < Count && Consumed < Available) {
    const uint8_t H = Source[Consumed];
    const uint32_t N = (H & 127u) + 1;
    const uint64_t Bytes = uint64_t(N) * B;
    const uint64_t Room = std::min<uint64_t>(Bytes, Count - Produced);
    const uint8_t* Data = Source + Consumed + 1;
    const uint64_t Present = Available - Consumed - 1;
    uint8_t* Out = Dest + Produced;
    if (H & 128) {
      if (Present < B) return uint32_t(Available);
      // Whole pixels first, then the part of the last one that still fits.
      uint64_t Whole = Room / B;
      if (B == 1) std::memset(Out, Data[0], size_t(Room));
      else for (uint64_t i = 0; i < Whole; ++i) std::memcpy(Out + i * B, Data, B);
      if (B > 1) std::memcpy(Out + Whole * B, Data, size_t(Room - Whole * B));
      Consumed += 1 + B;
    } else {
      if (Present < Room) {
        std::memcpy(Out, Data, size_t(Present));
        return uint32_t(Available);
      }
      std::memcpy(Out, Data, size_t(Room));
      Consumed += 1 + Bytes;
    }
    Produced += Bytes;
  }
  return uint32_t(Consumed);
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
