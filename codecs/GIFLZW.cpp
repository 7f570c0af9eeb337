#include "codecs/GIFLZW.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace kw {

namespace {
using namespace lzw;

constexpr uint32_t kMaxCodeWidth = 12;
// Narrower codes come only from minimum code sizes below 2, which GIF files do not use; they
// are left to the careful loop.
constexpr uint32_t kNarrowestFast = 3;

// Copies Length bytes, at least 8, from an earlier part of the output, which ends at Dest or
// before, in whole 8-byte words, the last of them ending with the string; nothing past it is
// written.
inline void CopyExactly(uint8_t* Dest, const uint8_t* Source, size_t Length) {
  for (size_t i = 0; i + 8 < Length; i += 8) CopyWords(Dest + i, Source + i, 8);
  CopyWords(Dest + Length - 8, Source + Length - 8, 8);
}

[[noreturn]] void InvalidOpcode() { throw Exception("GIF LZW: invalid opcode."); }

inline uint64_t LoadLittleEndian64(const uint8_t* P) {
  uint64_t V;
  std::memcpy(&V, P, 8);
  if constexpr (std::endian::native == std::endian::big) V = __builtin_bswap64(V);
  return V;
}
}  // namespace

// Word stores write up to 8 bytes past the string they carry; the strings that follow write
// them again. Past the last string they must be the caller's bytes (the GIF reader's
// background), so the caller's bytes just ahead of the output are kept here before a word
// store can reach them, and put back where decoding stops. The window moves on with the
// output; a group of codes checks once that it cannot write past it.
class TGIFLZW::TCallerBytes {
public:
  // A group of four short strings moves the output on by at most 28 bytes and writes at most a
  // word past them.
  static constexpr size_t kSize = 128, kMargin = 40;

  // Starts the window at From. Bytes from From to Reach (at most 8) may have been written over
  // and are taken from the window; from Reach on Dest still holds the caller's bytes.
  void MoveTo(const uint8_t* Dest, size_t From, size_t Reach, size_t Size) {
    const size_t Kept = Reach > From ? Reach - From : 0;
    if (Kept) std::memmove(FBytes, FBytes + (From - FBase), Kept);
    std::memcpy(FBytes + Kept, Dest + From + Kept, std::min(kSize, Size - From) - Kept);
    FBase = From;
  }
  // Where the output may go before the window must move on.
  size_t Limit() const { return FBase + kSize - kMargin; }
  // Puts the caller's bytes back from Pos to Reach.
  void PutBack(uint8_t* Dest, size_t Pos, size_t Reach) const {
    if (Reach > Pos) std::memcpy(Dest + Pos, FBytes + (Pos - FBase), Reach - Pos);
  }

private:
  size_t FBase = 0;
  uint8_t FBytes[kSize];
};

void TGIFLZW::SetInitialCodeSize(uint8_t Value) {
  if (Value > kMaxInitialCodeSize)
    throw Exception("GIF LZW: initial code size " + std::to_string(Value) + " is larger than " +
                    std::to_string(kMaxInitialCodeSize) + ".");
  FInitialCodeSize = Value;
}

// Codes in the bulk of the data, where neither end is near: every code starts at least a word
// before the input ends, and the output has a word to spare after the string. At most Codes
// codes of Width bits are read, and Codes short strings leave that word (the caller bounds it
// by the room; after a long string fewer may). Grow: the table is not full yet. It stops
// before a code that needs more care (clear, end, invalid, a long string that reaches near the
// output's end), leaving it unread. A function of its own, so that its state stays in registers.
template <bool Write, uint32_t Width, bool Grow>
void TGIFLZW::RunCodes(TRun& R, const uint8_t* In, uint8_t* Dest, size_t UnpackedSize, uint64_t Codes,
                       TCallerBytes* Kept) {
  constexpr uint32_t Mask = (1u << Width) - 1;
  uint64_t* const Table = FTable.data();
  uint64_t BitPos = R.BitPos, OldEntry = R.OldEntry;
  size_t Pos = R.Pos;
  uint32_t NextCode = R.NextCode, OldLength = R.OldLength;
  uint64_t EndBit = BitPos + Codes * Width;  // where the run ends
  bool Going = true;
  // Short strings are stored as whole words, which may write over the caller's bytes up to a
  // word past the output (Reach); long ones are copied exactly. So before a group of codes the
  // window of the caller's bytes must reach far enough ahead: it moves on once the output nears
  // its end.
  size_t Reach = R.Reach;
  size_t Limit = Write ? Kept->Limit() : 0;
  auto Guard = [&]() __attribute__((always_inline)) {
    if constexpr (Write) {
      if (Pos > Limit) [[unlikely]] {
        Kept->MoveTo(Dest, Pos, Reach, UnpackedSize);
        Limit = Kept->Limit();
      }
    }
  };
  // One code; false where the group of codes ends with it, or before it (left unread; then the
  // run ends too).
  auto Step = [&](uint32_t Code) __attribute__((always_inline)) {
    uint64_t Entry;
    if (Code < NextCode) [[likely]] {
      Entry = Table[Code];  // clear and end have long entries of no bytes
    } else {
      // The code being defined: the previous string and its own first byte.
      if (Code > NextCode) [[unlikely]] return Going = false;
      Entry = Append(OldEntry, OldLength, Pos - OldLength, OldEntry & 0xFF);
    }
    if (Entry < kLong) [[likely]] {
      const uint32_t Length = uint32_t(Entry >> 56);
      if constexpr (Write) StoreLittleEndian64(Dest + Pos, Entry);  // the length byte is written over later
      BitPos += Width;
      if constexpr (Grow) Table[NextCode++] = Append(OldEntry, OldLength, Pos - OldLength, Entry & 0xFF);
      OldEntry = Entry;
      OldLength = Length;
      Pos += Length;
      Reach = Pos + 8;
      return true;  // shorts leave the group's end where it was
    }
    const uint32_t Length = uint32_t(Entry >> 32) & 0xFFFF;
    if (Length == 0 || Length + 8 > UnpackedSize - Pos) return Going = false;
    uint64_t First = 0;  // the string's first byte
    if constexpr (Write) {
      const uint8_t* Source = Dest + uint32_t(Entry);
      if (Code == NextCode) {
        // The previous string, which ends where this one starts, then its first byte.
        if (OldLength >= 8) CopyExactly(Dest + Pos, Source, OldLength);
        else CopyWords(Dest + Pos, Source, 8);  // 7 bytes, the eighth set next
        Dest[Pos + OldLength] = *Source;
      } else {
        CopyExactly(Dest + Pos, Source, Length);
      }
      First = *Source;
    }
    // Fewer short strings may follow within the room that is left.
    EndBit = std::min(EndBit, BitPos + (ShortsThatFit(Pos + Length, UnpackedSize) + 1) * Width);
    BitPos += Width;
    if constexpr (Grow) Table[NextCode++] = Append(OldEntry, OldLength, Pos - OldLength, First);
    OldEntry = Entry;
    OldLength = Length;
    Pos += Length;
    Reach = Pos;
    return false;  // the next group starts after it, with its end looked at again
  };
  // One load gives at least 57 bits: four codes, with the end looked at once for all of them;
  // then the last few one at a time.
  while (Going && EndBit - BitPos >= 4 * Width) {
    Guard();
    const uint64_t Window = LoadLittleEndian64(In + (BitPos >> 3)) >> (BitPos & 7);
    Step(uint32_t(Window) & Mask) && Step(uint32_t(Window >> Width) & Mask) &&
        Step(uint32_t(Window >> 2 * Width) & Mask) && Step(uint32_t(Window >> 3 * Width) & Mask);
  }
  while (Going && BitPos < EndBit) {
    Guard();
    Step(uint32_t(LoadLittleEndian64(In + (BitPos >> 3)) >> (BitPos & 7)) & Mask);
  }
  R.BitPos = BitPos, R.OldEntry = OldEntry, R.Pos = Pos, R.NextCode = NextCode, R.OldLength = OldLength;
  R.Reach = Reach;
}

template <bool Write>
TDecodeResult TGIFLZW::Unpack(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  const uint8_t* const In = Source;
  uint64_t* const Table = FTable.data();
  const uint32_t ClearCode = 1u << FInitialCodeSize;
  const uint32_t EndOfInformation = ClearCode + 1;
  const uint32_t FirstFree = ClearCode + 2;
  const uint32_t FirstWidth = FInitialCodeSize + 1u;
  for (uint32_t i = 0; i < ClearCode; ++i) Table[i] = Root(i);
  Table[ClearCode] = Table[EndOfInformation] = kLong;

  const uint64_t TotalBits = uint64_t(PackedSize) * 8;
  // Codes that start before this bit can be read with one 8-byte load.
  const uint64_t FastBits = PackedSize >= 8 ? uint64_t(PackedSize - 8) * 8 : 0;
  // Short strings that start before this byte are stored as a whole word with a word to spare.
  const size_t FastEnd = UnpackedSize > 16 ? UnpackedSize - 16 : 0;
  uint64_t BitPos = 0;
  size_t Pos = 0;  // bytes written (or counted) so far

  // The width grows when the next free code reaches WidenAt (a power of two) and stays at 12.
  uint32_t CodeWidth = FirstWidth, WidenAt = 1u << FirstWidth, NextCode = FirstFree;
  // A code has been handled since the last clear; until then NextCode is the first free code.
  bool HaveOld = false;
  size_t OldPos = 0;  // where the previous code's string was written
  uint32_t OldLength = 0;
  uint64_t OldEntry = 0;
  bool OutputFull = false, EndCode = false;
  // Word stores may have written over the caller's bytes from Pos up to Reach.
  TCallerBytes Kept;
  size_t Reach = 0;
  auto PutBack = [&] {
    if constexpr (Write) Kept.PutBack(Dest, Pos, Reach);
  };

  for (;;) {
    if (HaveOld && BitPos < FastBits && Pos < FastEnd && CodeWidth >= kNarrowestFast) {
      // Up to the next change of width, or of the table filling up.
      uint64_t Codes = std::min((FastBits - BitPos + CodeWidth - 1) / CodeWidth, (FastEnd - Pos + 6) / kLongestShort);
      if (NextCode < kTableSize) Codes = std::min<uint64_t>(Codes, (CodeWidth < kMaxCodeWidth ? WidenAt : kTableSize) - NextCode);
      if constexpr (Write) Kept.MoveTo(Dest, Pos, Reach, UnpackedSize);
      TRun Run{BitPos, OldEntry, Pos, Reach, NextCode, OldLength};
      switch (CodeWidth) {
        case 3: RunCodes<Write, 3, true>(Run, In, Dest, UnpackedSize, Codes, &Kept); break;
        case 4: RunCodes<Write, 4, true>(Run, In, Dest, UnpackedSize, Codes, &Kept); break;
        case 5: RunCodes<Write, 5, true>(Run, In, Dest, UnpackedSize, Codes, &Kept); break;
        case 6: RunCodes<Write, 6, true>(Run, In, Dest, UnpackedSize, Codes, &Kept); break;
        case 7: RunCodes<Write, 7, true>(Run, In, Dest, UnpackedSize, Codes, &Kept); break;
        case 8: RunCodes<Write, 8, true>(Run, In, Dest, UnpackedSize, Codes, &Kept); break;
        case 9: RunCodes<Write, 9, true>(Run, In, Dest, UnpackedSize, Codes, &Kept); break;
        case 10: RunCodes<Write, 10, true>(Run, In, Dest, UnpackedSize, Codes, &Kept); break;
        case 11: RunCodes<Write, 11, true>(Run, In, Dest, UnpackedSize, Codes, &Kept); break;
        default:
          if (NextCode < kTableSize) RunCodes<Write, 12, true>(Run, In, Dest, UnpackedSize, Codes, &Kept);
          else RunCodes<Write, 12, false>(Run, In, Dest, UnpackedSize, Codes, &Kept);
      }
      BitPos = Run.BitPos, OldEntry = Run.OldEntry, Pos = Run.Pos, NextCode = Run.NextCode, OldLength = Run.OldLength;
      OldPos = Pos - OldLength;
      Reach = Run.Reach;
      if (NextCode == WidenAt && CodeWidth < kMaxCodeWidth) WidenAt = 1u << ++CodeWidth;
    }

    // One code with every check, writing no byte past its string. A code is only taken when
    // all of its bits are there; bits left at the end are dropped.
    if (BitPos + CodeWidth > TotalBits) break;
    uint32_t Code;
    if (BitPos < FastBits) [[likely]] {
      Code = uint32_t(LoadLittleEndian64(In + (BitPos >> 3)) >> (BitPos & 7));
    } else {
      const size_t Byte = size_t(BitPos >> 3);
      uint32_t Window = In[Byte];
      if (Byte + 1 < PackedSize) Window |= uint32_t(In[Byte + 1]) << 8;
      if (Byte + 2 < PackedSize) Window |= uint32_t(In[Byte + 2]) << 16;
      Code = Window >> (BitPos & 7);
    }
    Code &= (1u << CodeWidth) - 1;
    BitPos += CodeWidth;

    if (Code == EndOfInformation) {
      EndCode = true;
      break;
    }
    if (Pos >= UnpackedSize) {
      OutputFull = true;
      break;
    }
    if (Code == ClearCode) {
      CodeWidth = FirstWidth, WidenAt = 1u << FirstWidth, NextCode = FirstFree, HaveOld = false;
      continue;
    }
    // Codes beyond the next free one are never defined; right after a clear only single bytes
    // are.
    if (Code > NextCode || (!HaveOld && Code > ClearCode)) {
      PutBack();
      InvalidOpcode();
    }
    const size_t Room = UnpackedSize - Pos;
    // A byte or a string of the table, or the code being defined by this very code: the
    // previous string and its first byte.
    const uint64_t Entry = Code < NextCode ? Table[Code] : Append(OldEntry, OldLength, OldPos, OldEntry & 0xFF);
    const uint32_t Length = LengthOf(Entry);
    uint64_t First = Entry & 0xFF;
    if (Entry >= kLong) First = Write ? Dest[uint32_t(Entry)] : 0;
    if constexpr (Write) {
      const size_t Count = std::min<size_t>(Length, Room);
      if (Entry < kLong) {
        for (size_t i = 0; i < Count; ++i) Dest[Pos + i] = uint8_t(Entry >> (8 * i));
      } else if (Code == NextCode) {
        // The previous string, which ends where this one starts, then its first byte.
        std::memcpy(Dest + Pos, Dest + uint32_t(Entry), std::min<size_t>(OldLength, Count));
        if (Length <= Room) Dest[Pos + OldLength] = uint8_t(First);
      } else {
        std::memcpy(Dest + Pos, Dest + uint32_t(Entry), Count);
      }
    }
    if (HaveOld) {
      // The previous string and the first byte of this one.
      if (NextCode < kTableSize) Table[NextCode++] = Append(OldEntry, OldLength, OldPos, First);
      if (NextCode == WidenAt && CodeWidth < kMaxCodeWidth) WidenAt = 1u << ++CodeWidth;
    }
    HaveOld = true;
    OldPos = Pos;
    OldLength = Length;
    OldEntry = Entry;
    OutputFull = Length > Room;
    Pos += std::min<size_t>(Length, Room);
  }
  PutBack();
  return {size_t(std::min<uint64_t>((BitPos + 7) / 8, PackedSize)), Pos, OutputFull,
          !EndCode && !OutputFull && Pos < UnpackedSize};
}

TDecodeResult TGIFLZW::Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  return Unpack<true>(Source, PackedSize, Dest, UnpackedSize);
}

size_t TGIFLZW::CountOutput(const uint8_t* Source, size_t PackedSize, size_t UnpackedSize) {
  return Unpack<false>(Source, PackedSize, nullptr, UnpackedSize).Written;
}

}  // namespace kw
