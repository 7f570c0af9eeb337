#include "codecs/CUTRLE.h"

#include <algorithm>
#include <cstring>

namespace kw {

void TCUTRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  FOverflowed = FTruncated = false;
  const uint8_t* S = Source;
  const uint8_t* const End = Source + std::max<int32_t>(PackedSize, 0);
  uint8_t* D = Dest;
  uint8_t* const DEnd = Dest + std::max<int32_t>(UnpackedSize, 0);

  if (End - S < 2) {  // not even the line's byte count
    S = End;
    FTruncated = true;
  } else {
    S += 2;
  }
  while (!FTruncated && !FOverflowed) {
    if (S == End) {
      FTruncated = true;
      break;
    }
    const uint8_t C = *S++;
    if (C == 0) break;
    const int32_t N = C & 0x7F;
    const int32_t Room = int32_t(DEnd - D);
    if (C & 0x80) {
      // A run consumes its value byte even when its count is 0.
      if (S == End) {
        FTruncated = true;
        break;
      }
      const uint8_t Value = *S++;
      const int32_t Put = std::min(N, Room);
      std::memset(D, Value, size_t(Put));
      D += Put;
    } else {
      const int32_t Avail = int32_t(End - S);
      const int32_t Put = std::min({N, Room, Avail});
      std::memcpy(D, S, size_t(Put));
      D += Put;
      S += std::min(N, Avail);
      FTruncated = N > Avail;
    }
    FOverflowed = N > Room;
  }
  Source = S;
  FWritten = int32_t(D - Dest);
}

}  // namespace kw
