#include "codecs/GIFLZW.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kw {

namespace {

constexpr uint32_t kMaxCodeWidth = 12;

// Copies a string that already stands earlier in the output (never overlapping the target).
// Most strings are short, where a plain loop beats a library call.
inline uint8_t* CopyString(uint8_t* Out, const uint8_t* From, uint32_t Count) {
  if (Count <= 16) {
    for (uint32_t i = 0; i < Count; ++i) Out[i] = From[i];
  } else {
    std::memcpy(Out, From, Count);
  }
  return Out + Count;
}

// Eight bytes as a little-endian number.
inline uint64_t LoadLe64(const uint8_t* P) {
  uint64_t V = 0;
  for (int i = 7; i >= 0; --i) V = V << 8 | P[i];
  return V;
}

[[noreturn]] void InvalidOpcode() { throw Exception("GIF LZW: invalid opcode."); }

}  // namespace

void TGIFLZW::SetInitialCodeSize(uint8_t Value) {
  if (Value > kMaxInitialCodeSize)
    throw Exception("GIF LZW: initial code size " + std::to_string(Value) + " is larger than " +
                    std::to_string(kMaxInitialCodeSize) + ".");
  FInitialCodeSize = Value;
}

TDecodeResult TGIFLZW::Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  const uint8_t* In = Source;
  const uint8_t* const InEnd = In + PackedSize;
  uint8_t* Out = Dest;
  uint8_t* const OutEnd = Dest + UnpackedSize;

  const uint32_t ClearCode = 1u << FInitialCodeSize;
  const uint32_t EndOfInformation = ClearCode + 1;
  const uint32_t FirstFree = ClearCode + 2;
  const uint32_t FirstWidth = FInitialCodeSize + 1u;

  uint32_t CodeWidth = FirstWidth;
  uint32_t CodeMask = (1u << CodeWidth) - 1;
  uint32_t NextCode = FirstFree;
  // The previous code's string: where it was just written and how long it is. OldStart is
  // null when no code has been handled since the start or the last clear code.
  uint8_t* OldStart = nullptr;
  uint32_t OldLength = 0;

  uint64_t Accumulator = 0;
  uint32_t Buffered = 0;
  bool Cut = false;  // a string was cut at the end of the output
  // The bytes whose bits were taken: whole buffered bytes were read ahead but not used.
  auto Ended = [&](bool OutputFull, bool InputEnded) {
    return TDecodeResult{size_t(In - Source) - Buffered / 8, size_t(Out - Dest), OutputFull || Cut, InputEnded};
  };
  for (;;) {
    if (Buffered < CodeWidth) {
      if (InEnd - In >= 8) {
        // Refill with whole bytes up to at least 56 buffered bits in one load. The bits above
        // Buffered hold the bytes that follow; the next load puts the same bits there again.
        const uint32_t Take = (63 - Buffered) >> 3;
        Accumulator |= LoadLe64(In) << Buffered;
        In += Take;
        Buffered += 8 * Take;
      } else {
        while (Buffered < CodeWidth) {
          if (In == InEnd) return Ended(false, Out < OutEnd);  // bits left over are dropped
          Accumulator |= uint64_t(*In++) << Buffered;
          Buffered += 8;
        }
      }
    }
    const uint32_t Code = static_cast<uint32_t>(Accumulator) & CodeMask;
    Accumulator >>= CodeWidth;
    Buffered -= CodeWidth;

    if (Code == EndOfInformation) return Ended(false, false);
    if (Out >= OutEnd) return Ended(true, false);
    if (Code == ClearCode) {
      CodeWidth = FirstWidth;
      CodeMask = (1u << CodeWidth) - 1;
      NextCode = FirstFree;
      OldStart = nullptr;
      continue;
    }
    if (Code > NextCode) InvalidOpcode();
    if (!OldStart) {
      // The first code after a clear adds no entry. It must be a single byte: a longer code
      // would name a string this table has not defined.
      if (Code > ClearCode) InvalidOpcode();
      OldStart = Out;
      OldLength = 1;
      *Out++ = uint8_t(Code);
      continue;
    }

    uint8_t* const Start = Out;
    uint32_t Length;
    const uint32_t Room = static_cast<uint32_t>(OutEnd - Out);
    if (Code < ClearCode) {
      Length = 1;
      *Out++ = uint8_t(Code);
    } else if (Code < NextCode) {
      Length = FLength[Code];
      Cut = Length > Room;
      Out = CopyString(Out, Dest + FStart[Code], std::min(Length, Room));
    } else {
      // The code being defined right now: the previous string and its own first byte.
      Length = OldLength + 1;
      Cut = Length > Room;
      Out = CopyString(Out, OldStart, std::min(OldLength, Room));
      if (Out < OutEnd) *Out++ = *OldStart;
    }

    if (NextCode < kTableSize) {
      // The new entry is the previous string followed by this one's first byte, which is
      // exactly what stands in the output from OldStart on.
      FStart[NextCode] = static_cast<uint32_t>(OldStart - Dest);
      FLength[NextCode] = static_cast<uint16_t>(OldLength + 1);
      if (NextCode == CodeMask && CodeWidth < kMaxCodeWidth) {
        ++CodeWidth;
        CodeMask = (1u << CodeWidth) - 1;
      }
      ++NextCode;
    }
    OldStart = Start;
    OldLength = Length;
  }
}

}  // namespace kw
