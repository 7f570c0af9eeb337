#include "codecs/CUTRLE.h"

namespace kw {

void TCUTRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  TBuffers B(Source, Dest, PackedSize, UnpackedSize);
  if (B.SourceLeft() < 2) {  // not even the line's byte count
    B.S = B.End;
    B.Truncated = true;
  } else {
    B.S += 2;
  }
  while (!B.Truncated && !B.Overflowed) {
    if (B.S == B.End) {
      B.Truncated = true;
      break;
    }
    const uint8_t C = *B.S++;
    if (C == 0) break;
    if (C & 0x80) {
      // A run consumes its value byte even when its count is 0.
      if (B.S == B.End) {
        B.Truncated = true;
        break;
      }
      B.Fill(*B.S++, C & 0x7F);
    } else {
      B.Copy(C);
    }
  }
  Source = B.S;
  Finish(B, Dest);
}

}  // namespace kw
