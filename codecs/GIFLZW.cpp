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

inline uint64_t Load64(const uint8_t* P) {
  uint64_t V;
  std::memcpy(&V, P, 8);
  return V;
}

// Strings of up to 8 bytes are copied as one 8-byte word, without a branch on their length. A
// word also writes up to 7 bytes past its string; the strings that follow write them again, but
// those past the last string must keep what the caller put there. So every word copy first
// keeps the 8 bytes it replaces, and when decoding ends the oldest kept byte of each position
// past the output is put back. Each copy moves the output on, so of the copies older than the
// last 8 none reaches past it.
class TTailKeeper {
public:
  // Before a word copy at Out.
  void Before(uint8_t* Out) {
    FKept[FCount & 7] = {Out, Load64(Out)};
    ++FCount;
  }
  // Puts the caller's bytes back from End, where the output stops, on.
  void Restore(uint8_t* End) const {
    for (size_t k = 0; k < std::min<size_t>(FCount, 8); ++k) {
      const auto& [At, Word] = FKept[(FCount - 1 - k) & 7];  // the newest first, so the oldest wins
      uint8_t Bytes[8];
      std::memcpy(Bytes, &Word, 8);
      for (size_t i = 0; i < 8; ++i)
        if (At + i >= End) At[i] = Bytes[i];
    }
  }

private:
  struct TKept {
    uint8_t* At;
    uint64_t Word;
  };
  TKept FKept[8] = {};
  size_t FCount = 0;
};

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
  TTailKeeper Tail;
  // The bytes whose bits were taken: whole buffered bytes were read ahead but not used.
  auto Ended = [&](bool OutputFull, bool InputEnded) {
    Tail.Restore(Out);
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
    if (Code > NextCode) {
      Tail.Restore(Out);
      InvalidOpcode();
    }
    if (!OldStart) {
      // The first code after a clear adds no entry. It must be a single byte: a longer code
      // would name a string this table has not defined.
      if (Code > ClearCode) {
        Tail.Restore(Out);
        InvalidOpcode();
      }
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
      if (Length <= 8 && Room >= 16) {
        Tail.Before(Out);
        const uint64_t Word = Load64(Dest + FStart[Code]);
        std::memcpy(Out, &Word, 8);
        Out += Length;
      } else {
        Out = CopyString(Out, Dest + FStart[Code], std::min(Length, Room));
      }
    } else {
      // The code being defined right now: the previous string and its own first byte.
      Length = OldLength + 1;
      Cut = Length > Room;
      if (Length <= 8 && Room >= 16) {
        Tail.Before(Out);
        const uint64_t Word = Load64(OldStart);
        std::memcpy(Out, &Word, 8);
        Out[OldLength] = *OldStart;
        Out += Length;
      } else {
        Out = CopyString(Out, OldStart, std::min(OldLength, Room));
        if (Out < OutEnd) *Out++ = *OldStart;
      }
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

size_t TGIFLZW::CountOutput(const uint8_t* Source, size_t PackedSize, size_t UnpackedSize) {
  // The decoding above, with every string reduced to its length.
  const uint32_t ClearCode = 1u << FInitialCodeSize;
  const uint32_t EndOfInformation = ClearCode + 1;
  const uint32_t FirstFree = ClearCode + 2;
  const uint32_t FirstWidth = FInitialCodeSize + 1u;
  uint32_t CodeWidth = FirstWidth, CodeMask = (1u << CodeWidth) - 1, NextCode = FirstFree;
  bool HaveOld = false;
  uint32_t OldLength = 0;
  uint64_t Accumulator = 0;
  uint32_t Buffered = 0;
  size_t In = 0, Out = 0;
  for (;;) {
    while (Buffered < CodeWidth) {
      if (In == PackedSize) return Out;
      Accumulator |= uint64_t(Source[In++]) << Buffered;
      Buffered += 8;
    }
    const uint32_t Code = static_cast<uint32_t>(Accumulator) & CodeMask;
    Accumulator >>= CodeWidth;
    Buffered -= CodeWidth;
    if (Code == EndOfInformation || Out >= UnpackedSize) return Out;
    if (Code == ClearCode) {
      CodeWidth = FirstWidth;
      CodeMask = (1u << CodeWidth) - 1;
      NextCode = FirstFree;
      HaveOld = false;
      continue;
    }
    if (Code > NextCode || (!HaveOld && Code > ClearCode)) InvalidOpcode();
    if (!HaveOld) {
      HaveOld = true;
      OldLength = 1;
      ++Out;
      continue;
    }
    const uint32_t Length = Code < ClearCode ? 1 : Code < NextCode ? FLength[Code] : OldLength + 1;
    Out += std::min<size_t>(Length, UnpackedSize - Out);
    if (NextCode < kTableSize) {
      FLength[NextCode] = static_cast<uint16_t>(OldLength + 1);
      if (NextCode == CodeMask && CodeWidth < kMaxCodeWidth) {
        ++CodeWidth;
        CodeMask = (1u << CodeWidth) - 1;
      }
      ++NextCode;
    }
    OldLength = Length;
  }
}

}  // namespace kw
