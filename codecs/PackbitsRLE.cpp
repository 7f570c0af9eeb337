#include "codecs/PackbitsRLE.h"

#include <algorithm>
#include <cstring>

namespace kw {

void TPackbitsRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  const uint8_t* In = Source;
  const uint8_t* const InEnd = Source + std::max(PackedSize, 0);
  uint8_t* Out = Dest;
  uint8_t* const OutEnd = Dest + std::max(UnpackedSize, 0);
  // Once the output is full nothing more can change, so stopping there is the same as reading on.
  while (In < InEnd && Out < OutEnd) {
    int Header = int8_t(*In++);
    if (Header >= 0) {
      // A literal that claims more bytes than remain copies what remains.
      size_t Count = std::min<size_t>(size_t(Header) + 1, size_t(InEnd - In));
      size_t Kept = std::min<size_t>(Count, size_t(OutEnd - Out));
      std::memcpy(Out, In, Kept);
      Out += Kept;
      In += Count;
    } else if (Header != -128) {
      if (In == InEnd) break;
      size_t Count = std::min<size_t>(size_t(1 - Header), size_t(OutEnd - Out));
      std::memset(Out, *In++, Count);
      Out += Count;
    }
  }
  FOutputCount = int32_t(Out - Dest);
}

}  // namespace kw
