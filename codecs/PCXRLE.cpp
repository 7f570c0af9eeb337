#include "codecs/PCXRLE.h"

#include <algorithm>
#include <cstring>

namespace kw {

TDecodeResult TPCXRLE::Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  const uint8_t* In = Source;
  const uint8_t* const InEnd = In + PackedSize;
  uint8_t* Out = Dest;
  uint8_t* const OutEnd = Dest + UnpackedSize;
  TDecodeResult R;
  while (Out < OutEnd && In < InEnd) {
    const uint8_t B = *In++;
    if (B < 0xC0) {
      *Out++ = B;
      continue;
    }
    // A run header is always followed by its value, even for a run of length 0.
    if (In == InEnd) break;
    const uint8_t Value = *In++;
    const size_t Wanted = B & 0x3F;
    const size_t Count = std::min<size_t>(Wanted, size_t(OutEnd - Out));
    std::memset(Out, Value, Count);
    Out += Count;
    R.OutputFull = Count < Wanted;
  }
  R.Consumed = size_t(In - Source);
  R.Written = size_t(Out - Dest);
  R.InputEnded = Out < OutEnd;
  return R;
}

}  // namespace kw
