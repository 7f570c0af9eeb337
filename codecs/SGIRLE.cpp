/*
 * Unpacks one channel line in a single pass, with one packet loop compiled for 1-byte and for
 * 2-byte samples. Run turns the two sizes into end pointers and picks the loop by FSampleBytes.
 * Each way out goes through Ended, which measures both cursors as they stand at that moment.
 */
#include "codecs/SGIRLE.h"

#include <algorithm>
#include <cstring>

#include "codecs/SampleConverters.h"

namespace kw {

namespace {

// Decodes packets of Step-byte samples (the first byte of each is kept).
template <size_t Step>
TDecodeResult DecodePackets(const uint8_t* const Source, const uint8_t* InEnd, uint8_t* const Dest, uint8_t* OutEnd) {
  const uint8_t* In = Source;
  uint8_t* Out = Dest;
  auto Ended = [&](bool OutputFull, bool InputEnded) {
    return TDecodeResult{size_t(In - Source), size_t(Out - Dest), OutputFull, InputEnded};
  };
  for (;;) {
    if (static_cast<size_t>(InEnd - In) < Step) return Ended(false, true);
    const uint8_t Control = In[Step - 1];  // for 16-bit words only the low byte counts
    In += Step;
    size_t Count = Control & 0x7F;
    // Tested before the room is, so a marker right after a full line ends it with neither flag
    // set.
    if (Count == 0) return Ended(false, false);
    const size_t Room = static_cast<size_t>(OutEnd - Out);
    if (Room == 0) return Ended(true, false);
    const bool Overran = Count > Room;
    if (Control & 0x80) {
      // Whole samples only: with 5 bytes left and Step 2, Present is 2 and the odd byte stays
      // unread.
      const size_t Present = static_cast<size_t>(InEnd - In) / Step;
      const size_t Put = std::min({Count, Room, Present});
      if constexpr (Step == 1) {
        std::memcpy(Out, In, Put);
      } else {
        static_assert(Step == 2);
        NarrowSamples16(In, Out, Put, true);
      }
      In += Put * Step;
      Out += Put;
      // A literal of 10 with room for 4 but only 3 samples present puts 3 and sets both flags.
      if (Put < std::min(Count, Room)) return Ended(Overran, true);
    } else {
      if (static_cast<size_t>(InEnd - In) < Step) return Ended(false, true);
      Count = std::min(Count, Room);
      std::memset(Out, In[0], Count);
      In += Step;
      Out += Count;
    }
    if (Overran) return Ended(true, false);
  }
}

}  // namespace

TDecodeResult TSGIRLE::Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  const uint8_t* InEnd = Source + PackedSize;
  uint8_t* OutEnd = Dest + UnpackedSize;
  return FSampleBytes == 1 ? DecodePackets<1>(Source, InEnd, Dest, OutEnd)
                           : DecodePackets<2>(Source, InEnd, Dest, OutEnd);
}

}  // namespace kw
