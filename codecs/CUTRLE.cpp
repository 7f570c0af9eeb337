#include "codecs/CUTRLE.h"

namespace kw {

TDecodeResult TCUTRLE::Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  TBuffers B(Source, PackedSize, Dest, UnpackedSize);
  if (B.SourceLeft() < 2) {  // not even the line's byte count
    B.S = B.End;
    B.InputEnded = true;
  } else {
    B.S += 2;
  }
  while (!B.InputEnded && !B.OutputFull) {
    if (B.S == B.End) {
      B.InputEnded = true;
      break;
    }
    const uint8_t C = *B.S++;
    if (C == 0) break;
    if (C & 0x80) {
      // A run consumes its value byte even when its count is 0.
      if (B.S == B.End) {
        B.InputEnded = true;
        break;
      }
      B.Fill(*B.S++, C & 0x7F);
    } else {
      B.Copy(C);
    }
  }
  return B.Result();
}

}  // namespace kw
