#include "codecs/TIFFLZW.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kw {

namespace {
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

inline void StoreLittleEndian64(uint8_t* P, uint64_t V) {
  if constexpr (std::endian::native == std::endian::big) V = __builtin_bswap64(V);
  std::memcpy(P, &V, 8);
}

// Copies Length bytes from an earlier part of the output. Where the output has room to spare,
// whole 8-byte words are moved: the source lies entirely before Dest, so a word that reaches
// past the bytes wanted only carries bytes that are written again later.
inline void CopyString(uint8_t* Dest, const uint8_t* Source, size_t Length, size_t Room) {
  if (Length + 8 <= Room) {
    for (size_t i = 0; i < Length; i += 8) {
      uint64_t W;
      std::memcpy(&W, Source + i, 8);
      std::memcpy(Dest + i, &W, 8);
    }
  } else {
    std::memmove(Dest, Source, std::min(Length, Room));
  }
}
}  // namespace

template <bool Write>
TDecodeResult TTIFFLZW::Unpack(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
  if (PackedSize == 0 || UnpackedSize == 0) return {0, 0, PackedSize > 0, UnpackedSize > 0};
  const uint8_t* const In = Source;
  const uint64_t TotalBits = uint64_t(PackedSize) * 8;
  // Codes that start before this bit can be read with one 8-byte load.
  const uint64_t FastBits = PackedSize >= 8 ? uint64_t(PackedSize - 8) * 8 : 0;
  uint64_t BitPos = 0;
  size_t Pos = 0;  // bytes written (or counted) so far

  uint32_t CodeWidth = 9, WidenAt = 511, NextCode = kFirstFreeCode;
  // A code has been handled since the last clear; until then NextCode is the first free code.
  bool HaveOld = false;
  size_t OldPos = 0;  // where the previous code's string was written
  uint32_t OldLength = 0;
  uint64_t OldWord = 0;
  bool OutputFull = false, EndCode = false;

  // A code is only taken when all of its bits are there; bits left at the end are dropped.
  while (BitPos + CodeWidth <= TotalBits) {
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
    uint32_t Length;
    uint64_t Word = 0;  // the string's first bytes, up to 8: a string that short is stored from here
    if (Code >= NextCode) [[unlikely]] {
      // The code being defined by this very code: the previous string and its first byte. Right
      // after a clear no string is defined yet, and codes beyond the next one never are.
      if (Code > NextCode || !HaveOld) InvalidOpcode();
      Length = OldLength + 1;
      if constexpr (Write) {
        Word = OldLength < 8 ? OldWord | (OldWord & 0xFF) << (8 * OldLength) : OldWord;
        if (Length > 8) {
          CopyString(Dest + Pos, Dest + OldPos, OldLength, Room);
          if (Length <= Room) Dest[Pos + OldLength] = Dest[OldPos];
        }
      }
    } else {
      // A byte or a string of the table (NextCode is the first free code until a code has been
      // handled, so no string is taken from an earlier strip).
      Length = FLength[Code];
      if constexpr (Write) {
        Word = FWord[Code];
        if (Length > 8) CopyString(Dest + Pos, Dest + FOffset[Code], Length, Room);
      }
    }
    if constexpr (Write) {
      if (Length <= 8) {
        if (Room >= 8) [[likely]] {
          StoreLittleEndian64(Dest + Pos, Word);
        } else {
          for (size_t i = 0; i < std::min<size_t>(Length, Room); ++i) Dest[Pos + i] = uint8_t(Word >> (8 * i));
        }
      }
    }
    if (HaveOld) {
      if (NextCode < kTableSize) {
        // The previous string and the first byte of this one.
        FOffset[NextCode] = uint32_t(OldPos);
        FLength[NextCode] = uint16_t(OldLength + 1);
        if constexpr (Write) FWord[NextCode] = OldLength < 8 ? OldWord | (Word & 0xFF) << (8 * OldLength) : OldWord;
        ++NextCode;
      }
      if (NextCode == WidenAt && CodeWidth < 12) {
        ++CodeWidth;
        WidenAt = (1u << CodeWidth) - 1;
      }
    }
    HaveOld = true;
    OldPos = Pos;
    OldLength = Length;
    OldWord = Word;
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
