#include "codecs/RLADecoder.h"

namespace kw {

TDecodeResult TRLADecoder::Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  TBuffers B(Source, PackedSize, Dest, UnpackedSize);
  while (B.S < B.End && !B.OutputFull && !B.InputEnded) {
    const int8_t C = static_cast<int8_t>(*B.S++);
    if (C >= 0) {
      // A run header is always followed by its value byte; a header that is the last counted
      // byte has none here and writes nothing.
      if (B.S == B.End) {
        B.InputEnded = true;
        break;
      }
      B.Fill(*B.S++, size_t(C) + 1);
    } else {
      B.Copy(size_t(-int32_t(C)));
    }
  }
  return B.Result();
}

}  // namespace kw
