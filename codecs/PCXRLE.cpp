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
  // While the output has room for the longest run and then some, every packet is written as a
  // 16-byte fill of its value without a branch on its kind or length (a literal is a run of 1;
  // longer runs fill the rest), and the next packet writes over what lies past it.
  const uint8_t* const End = FEnd;
  while (End - In >= 2 && OutEnd - Out >= 80) {
    const size_t B = In[0];
    const size_t Run = B >= 0xC0;
    const uint8_t Value = In[Run];  // the byte itself, or the one after a run header
    const size_t Count = 1 + Run * ((B & 0x3F) - 1);
    In += 1 + Run;
    const uint64_t Word = Value * 0x0101010101010101ull;
    std::memcpy(Out, &Word, 8);
    std::memcpy(Out + 8, &Word, 8);
    if (Count > 16) std::memset(Out + 16, Value, Count - 16);
    Out += Count;
  }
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
