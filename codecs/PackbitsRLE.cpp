#include "codecs/PackbitsRLE.h"

#include <algorithm>
#include <cstring>

namespace kw {

TDecodeResult TPackbitsRLE::Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  const uint8_t* In = Source;
  const uint8_t* const InEnd = Source + PackedSize;
  uint8_t* Out = Dest;
  uint8_t* const OutEnd = Dest + UnpackedSize;
  TDecodeResult R;
  // Once the output is full nothing more can change, so stopping at the next packet that wants
  // room is the same as reading on.
  while (In < InEnd && !R.OutputFull) {
    const int Header = int8_t(*In++);
    if (Header >= 0) {
      // A literal that claims more bytes than remain copies what remains.
      const size_t Wanted = size_t(Header) + 1;
      const size_t Count = std::min<size_t>(Wanted, size_t(InEnd - In));
      const size_t Kept = std::min<size_t>(Count, size_t(OutEnd - Out));
      if (Kept) std::memcpy(Out, In, Kept);
      Out += Kept;
      In += Count;
      R.InputEnded = Count < Wanted;
      R.OutputFull = Kept < Count;
    } else if (Header != -128) {
      if (In == InEnd) {
        R.InputEnded = true;
        break;
      }
      const size_t Wanted = size_t(1 - Header);
      const size_t Count = std::min<size_t>(Wanted, size_t(OutEnd - Out));
      if (Count) std::memset(Out, *In, Count);
      ++In;
      Out += Count;
      R.OutputFull = Count < Wanted;
    }
  }
  R.Consumed = size_t(In - Source);
  R.Written = size_t(Out - Dest);
  return R;
}

}  // namespace kw
