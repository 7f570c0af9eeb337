#include "codecs/PCXRLE.h"

#include <algorithm>
#include <cstring>

namespace kw {

void TPCXRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  const uint8_t* In = Source;
  const uint8_t* const InEnd = In + std::max(PackedSize, 0);
  uint8_t* Out = Dest;
  uint8_t* const OutEnd = Dest + std::max(UnpackedSize, 0);
  while (Out < OutEnd && In < InEnd) {
    const uint8_t B = *In++;
    if (B < 0xC0) {
      *Out++ = B;
      continue;
    }
    // A run header is always followed by its value, even for a run of length 0.
    if (In == InEnd) break;
    const uint8_t Value = *In++;
    const size_t Count = std::min<size_t>(B & 0x3F, static_cast<size_t>(OutEnd - Out));
    std::memset(Out, Value, Count);
    Out += Count;
  }
  FWritten = static_cast<int32_t>(Out - Dest);
}

}  // namespace kw
