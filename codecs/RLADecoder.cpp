#include "codecs/RLADecoder.h"

#include <algorithm>
#include <cstring>

namespace kw {

void TRLADecoder::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  FOverflowed = FTruncated = false;
  const uint8_t* S = Source;
  const uint8_t* const End = Source + std::max<int32_t>(PackedSize, 0);
  uint8_t* D = Dest;
  uint8_t* const DEnd = Dest + std::max<int32_t>(UnpackedSize, 0);

  while (S < End && !FOverflowed && !FTruncated) {
    const int8_t C = static_cast<int8_t>(*S++);
    const int32_t Room = int32_t(DEnd - D);
    if (C >= 0) {
      // A run header is always followed by its value byte; a header that is the last counted
      // byte has none here and writes nothing.
      if (S == End) {
        FTruncated = true;
        break;
      }
      const int32_t N = C + 1;
      const int32_t Put = std::min(N, Room);
      std::memset(D, *S++, size_t(Put));
      D += Put;
      FOverflowed = N > Room;
    } else {
      const int32_t N = -int32_t(C);
      const int32_t Avail = int32_t(End - S);
      const int32_t Put = std::min({N, Room, Avail});
      std::memcpy(D, S, size_t(Put));
      D += Put;
      S += std::min(N, Avail);
      FTruncated = N > Avail;
      FOverflowed = N > Room;
    }
  }
  FWritten = int32_t(D - Dest);
}

}  // namespace kw
