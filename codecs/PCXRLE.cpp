#include "codecs/PCXRLE.h"

#include <algorithm>
#include <cstring>

namespace kw {

size_t TPCXRunReader::Read(uint8_t* Dest, size_t Size) {
  uint8_t* Out = Dest;
  uint8_t* const OutEnd = Dest + Size;
  const size_t Rest = std::min(FPending, Size);
  if (Rest > 0) std::memset(Out, FValue, Rest);
  Out += Rest;
  FPending -= Rest;
  const uint8_t* In = FIn;
  while (Out < OutEnd && In < FEnd) {
    const uint8_t B = *In++;
    if (B < 0xC0) {
      *Out++ = B;
      continue;
    }
    // A run header is always followed by its value, even for a run of length 0.
    if (In == FEnd) break;
    const uint8_t Value = *In++;
    const size_t Wanted = B & 0x3F;
    const size_t Count = std::min<size_t>(Wanted, size_t(OutEnd - Out));
    std::memset(Out, Value, Count);
    Out += Count;
    FPending = Wanted - Count;
    FValue = Value;
  }
  FIn = In;
  return size_t(Out - Dest);
}

TDecodeResult TPCXRLE::Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  TPCXRunReader Reader(Source, PackedSize);
  TDecodeResult R;
  R.Written = Reader.Read(Dest, UnpackedSize);
  R.Consumed = Reader.Consumed();
  R.OutputFull = Reader.Pending() > 0;
  R.InputEnded = R.Written < UnpackedSize;
  return R;
}

}  // namespace kw
