#include "codecs/RLADecoder.h"

namespace kw {

void TRLADecoder::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  TBuffers B(Source, Dest, PackedSize, UnpackedSize);
  while (B.S < B.End && !B.Overflowed && !B.Truncated) {
    const int8_t C = static_cast<int8_t>(*B.S++);
    if (C >= 0) {
      // A run header is always followed by its value byte; a header that is the last counted
      // byte has none here and writes nothing.
      if (B.S == B.End) {
        B.Truncated = true;
        break;
      }
      B.Fill(*B.S++, C + 1);
    } else {
      B.Copy(-int32_t(C));
    }
  }
  Finish(B, Dest);
}

}  // namespace kw
