#include "codecs/TIFFLZW.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kw {

namespace {
using namespace lzw;
constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndOfInformation = 257;
constexpr uint32_t kFirstFreeCode = 258;

[[noreturn]] void InvalidOpcode() { throw Exception("TIF LZW: invalid opcode."); }

inline uint64_t LoadBigEndian64(const uint8_t* P) {
  uint64_t V;
  std::memcpy(&V, P, 8);
  if constexpr (std::endian::native == std::endian::little) V = __builtin_bswap64(V);
  return V;
}

// CopyWords where the output may end within the string: what fits is copied.
inline void CopyString(uint8_t* Dest, const uint8_t* Source, size_t Length, size_t Room) {
  if (Length + 8 <= Room) CopyWords(Dest, Source, Length);
  else std::memmove(Dest, Source, std::min(Length, Room));
}
}  // namespace

// Codes in the bulk of the data, where neither end is near: every code starts at least a word
// before the input ends, and the output has a word to spare after the string. At most Codes
// codes of Width bits are read, and Codes short strings leave that word (the caller bounds it
// by the room; after a long string fewer may). Grow: the table is not full yet. It stops
// before a code that needs more care (clear, end, invalid, a long string that reaches near the
// output's end), leaving it unread. A function of its own, so that its state stays in registers.
template <bool Write, uint32_t Width, bool Grow>
void TTIFFLZW::RunCodes(TRun& R, const uint8_t* In, uint8_t* Dest, size_t UnpackedSize, uint64_t Codes) {
  uint64_t* const Table = FTable.data();
  uint64_t BitPos = R.BitPos, OldEntry = R.OldEntry;
  size_t Pos = R.Pos;
  uint32_t NextCode = R.NextCode, OldLength = R.OldLength;
  uint64_t EndBit = BitPos + Codes * Width;  // where the run ends
  // One code, with Later codes of its group still to come; false where the run ends before it
  // (left unread) or after it.
  auto Step = [&](uint32_t Code, uint32_t Later) __attribute__((always_inline)) {
    uint64_t Entry;
    if (Code < NextCode) [[likely]] {
      Entry = Table[Code];  // clear and end have long entries of no bytes
    } else {
      // The code being defined: the previous string and its own first byte.
      if (Code > NextCode) [[unlikely]] return false;
      Entry = Append(OldEntry, OldLength, Pos - OldLength, OldEntry & 0xFF);
    }
    uint32_t Length;
    uint64_t First = 0;  // the string's first byte
    if (Entry < kLong) [[likely]] {
      Length = uint32_t(Entry >> 56);
      if constexpr (Write) StoreLittleEndian64(Dest + Pos, Entry);  // the length byte is written over later
      First = Entry & 0xFF;
    } else {
      Length = uint32_t(Entry >> 32) & 0xFFFF;
      if (Length == 0 || Length + 8 > UnpackedSize - Pos) return false;
      if constexpr (Write) {
        const uint8_t* Source = Dest + uint32_t(Entry);
        if (Code == NextCode) {
          // The previous string, which ends where this one starts, then its first byte.
          CopyWords(Dest + Pos, Source, OldLength);
          Dest[Pos + OldLength] = *Source;
        } else {
          CopyWords(Dest + Pos, Source, Length);
        }
        First = *Source;
      }
      // Fewer short strings may follow within the room that is left.
      EndBit = std::min(EndBit, BitPos + (ShortsThatFit(Pos + Length, UnpackedSize) + 1) * Width);
    }
    BitPos += Width;
    if constexpr (Grow) Table[NextCode++] = Append(OldEntry, OldLength, Pos - OldLength, First);
    OldEntry = Entry;
    OldLength = Length;
    Pos += Length;
    // Only a long string moves the end closer; after a short one the group still fits.
    return Entry < kLong || EndBit - BitPos >= Later * Width;
  };
  // One load gives at least 57 bits: four codes, with the end looked at once for all of them;
  // then the last few one at a time.
  bool Going = true;
  while (Going && EndBit - BitPos >= 4 * Width) {
    const uint64_t Window = LoadBigEndian64(In + (BitPos >> 3)) << (BitPos & 7);
    Going = Step(uint32_t(Window >> (64 - Width)), 3) && Step(uint32_t(Window << Width >> (64 - Width)), 2) &&
            Step(uint32_t(Window << 2 * Width >> (64 - Width)), 1) &&
            Step(uint32_t(Window << 3 * Width >> (64 - Width)), 0);
  }
  while (Going && BitPos < EndBit)
    Going = Step(uint32_t((LoadBigEndian64(In + (BitPos >> 3)) << (BitPos & 7)) >> (64 - Width)), 0);
  R.BitPos = BitPos, R.OldEntry = OldEntry, R.Pos = Pos, R.NextCode = NextCode, R.OldLength = OldLength;
}

template <bool Write>
TDecodeResult TTIFFLZW::Unpack(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  if (PackedSize == 0 || UnpackedSize == 0) return {0, 0, PackedSize > 0, UnpackedSize > 0};
  const uint8_t* const In = Source;
  uint64_t* const Table = FTable.data();
  const uint64_t TotalBits = uint64_t(PackedSize) * 8;
  // Codes that start before this bit can be read with one 8-byte load.
  const uint64_t FastBits = PackedSize >= 8 ? uint64_t(PackedSize - 8) * 8 : 0;
  // Short strings that start before this byte are stored as a whole word with a word to spare.
  const size_t FastEnd = UnpackedSize > 16 ? UnpackedSize - 16 : 0;
  uint64_t BitPos = 0;
  size_t Pos = 0;  // bytes written (or counted) so far

  uint32_t CodeWidth = 9, WidenAt = 511, NextCode = kFirstFreeCode;
  // A code has been handled since the last clear; until then NextCode is the first free code.
  bool HaveOld = false;
  size_t OldPos = 0;  // where the previous code's string was written
  uint32_t OldLength = 0;
  uint64_t OldEntry = 0;
  bool OutputFull = false, EndCode = false;

  for (;;) {
    if (HaveOld && BitPos < FastBits && Pos < FastEnd) {
      // Up to the next change of width, or of the table filling up.
      uint64_t Codes = std::min((FastBits - BitPos + CodeWidth - 1) / CodeWidth, (FastEnd - Pos + 6) / kLongestShort);
      if (NextCode < kTableSize) Codes = std::min<uint64_t>(Codes, (CodeWidth < 12 ? WidenAt : kTableSize) - NextCode);
      TRun Run{BitPos, OldEntry, Pos, NextCode, OldLength};
      switch (CodeWidth) {
        case 9: RunCodes<Write, 9, true>(Run, In, Dest, UnpackedSize, Codes); break;
        case 10: RunCodes<Write, 10, true>(Run, In, Dest, UnpackedSize, Codes); break;
        case 11: RunCodes<Write, 11, true>(Run, In, Dest, UnpackedSize, Codes); break;
        default:
          if (NextCode < kTableSize) RunCodes<Write, 12, true>(Run, In, Dest, UnpackedSize, Codes);
          else RunCodes<Write, 12, false>(Run, In, Dest, UnpackedSize, Codes);
      }
      BitPos = Run.BitPos, OldEntry = Run.OldEntry, Pos = Run.Pos, NextCode = Run.NextCode, OldLength = Run.OldLength;
      OldPos = Pos - OldLength;
      if (NextCode == WidenAt && CodeWidth < 12) {
        ++CodeWidth;
        WidenAt = (1u << CodeWidth) - 1;
      }
    }

    // One code with every check. A code is only taken when all of its bits are there; bits
    // left at the end are dropped.
    if (BitPos + CodeWidth > TotalBits) break;
    uint32_t Code;
    if (BitPos < FastBits) [[likely]] {
      Code = uint32_t((LoadBigEndian64(In + (BitPos >> 3)) << (BitPos & 7)) >> (64 - CodeWidth));
    } else {
      size_t Byte = size_t(BitPos >> 3);
      uint32_t Window = uint32_t(In[Byte]) << 16;
      if (Byte + 1 < PackedSize) Window |= uint32_t(In[Byte + 1]) << 8;
      if (Byte + 2 < PackedSize) Window |= In[Byte + 2];
      Code = (Window >> (24 - (BitPos & 7) - CodeWidth)) & ((1u << CodeWidth) - 1);
    }
    BitPos += CodeWidth;

    if (Code - kClearCode < 2) [[unlikely]] {
      if (Code == kEndOfInformation) {
        EndCode = true;
        break;
      }
      if (Pos >= UnpackedSize) {
        OutputFull = true;
        break;
      }
      CodeWidth = 9, WidenAt = 511, NextCode = kFirstFreeCode, HaveOld = false;
      continue;
    }
    if (Pos >= UnpackedSize) [[unlikely]] {
      OutputFull = true;
      break;
    }
    const size_t Room = UnpackedSize - Pos;
    uint64_t Entry;
    if (Code >= NextCode) [[unlikely]] {
      // The code being defined by this very code: the previous string and its first byte. Right
      // after a clear no string is defined yet, and codes beyond the next one never are.
      if (Code > NextCode || !HaveOld) InvalidOpcode();
      Entry = Append(OldEntry, OldLength, OldPos, OldEntry & 0xFF);
    } else {
      // A byte or a string of the table (NextCode is the first free code until a code has been
      // handled, so no string is taken from an earlier strip).
      Entry = Table[Code];
    }
    const uint32_t Length = LengthOf(Entry);
    uint64_t First = Entry & 0xFF;
    if constexpr (Write) {
      if (Entry < kLong) {
        if (Room >= 8) [[likely]] {
          StoreLittleEndian64(Dest + Pos, Entry);
        } else {
          for (size_t i = 0; i < std::min<size_t>(Length, Room); ++i) Dest[Pos + i] = uint8_t(Entry >> (8 * i));
        }
      } else {
        const uint8_t* Source = Dest + uint32_t(Entry);
        if (Code == NextCode) {
          // The previous string, which ends where this one starts, then its first byte.
          CopyString(Dest + Pos, Source, OldLength, Room);
          if (Length <= Room) Dest[Pos + OldLength] = *Source;
        } else {
          CopyString(Dest + Pos, Source, Length, Room);
        }
        First = *Source;
      }
    }
    if (HaveOld) {
      // The previous string and the first byte of this one.
      if (NextCode < kTableSize) Table[NextCode++] = Append(OldEntry, OldLength, OldPos, First);
      if (NextCode == WidenAt && CodeWidth < 12) {
        ++CodeWidth;
        WidenAt = (1u << CodeWidth) - 1;
      }
    }
    HaveOld = true;
    OldPos = Pos;
    OldLength = Length;
    OldEntry = Entry;
    OutputFull = Length > Room;
    Pos += std::min<size_t>(Length, Room);
  }
  return {size_t(std::min<uint64_t>((BitPos + 7) / 8, PackedSize)), Pos, OutputFull,
          !EndCode && !OutputFull && Pos < UnpackedSize};
}

TDecodeResult TTIFFLZW::Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  return Unpack<true>(Source, PackedSize, Dest, UnpackedSize);
}

size_t TTIFFLZW::CountOutput(std::span<const uint8_t> Source, size_t UnpackedSize) {
  return Unpack<false>(Source.data(), Source.size(), nullptr, UnpackedSize).Written;
}

}  // namespace kw
