#include "codecs/SGIRLE.h"

#include <algorithm>
#include <cstring>

namespace kw {

namespace {

// Decodes packets of Step-byte samples (the first byte of each is kept); returns whether a
// packet wanted more room than the line has.
template <size_t Step>
bool DecodePackets(const uint8_t* In, const uint8_t* InEnd, uint8_t* Out, uint8_t* OutEnd) {
  for (;;) {
    if (static_cast<size_t>(InEnd - In) < Step) return false;
    const uint8_t Control = In[Step - 1];  // for 16-bit words only the low byte counts
    In += Step;
    size_t Count = Control & 0x7F;
    if (Count == 0) return false;
    const size_t Room = static_cast<size_t>(OutEnd - Out);
    if (Room == 0) return true;
    const bool Overran = Count > Room;
    if (Control & 0x80) {
      Count = std::min({Count, Room, static_cast<size_t>(InEnd - In) / Step});
      if constexpr (Step == 1) {
        std::memcpy(Out, In, Count);
      } else {
        for (size_t i = 0; i < Count; ++i) Out[i] = In[i * Step];
      }
      In += Count * Step;
    } else {
      if (static_cast<size_t>(InEnd - In) < Step) return false;
      Count = std::min(Count, Room);
      std::memset(Out, In[0], Count);
      In += Step;
    }
    Out += Count;
    if (Overran) return true;
  }
}

}  // namespace

void TSGIRLE::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  const uint8_t* InEnd = Source + std::max(PackedSize, 0);
  uint8_t* OutEnd = Dest + std::max(UnpackedSize, 0);
  FOverran = FSampleBytes == 1 ? DecodePackets<1>(Source, InEnd, Dest, OutEnd)
                               : DecodePackets<2>(Source, InEnd, Dest, OutEnd);
}

}  // namespace kw
