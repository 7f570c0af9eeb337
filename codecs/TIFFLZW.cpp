#include "codecs/TIFFLZW.h"

namespace kw {

namespace {
constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndOfInformation = 257;
constexpr uint32_t kFirstFreeCode = 258;
constexpr uint32_t kNoCode = 4096;

[[noreturn]] void InvalidOpcode() { throw Exception("TIF LZW: invalid opcode."); }
}  // namespace

void TTIFFLZW::Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
  FOutputCount = 0;
  if (PackedSize <= 0 || UnpackedSize <= 0) return;
  for (uint32_t n = 0; n < 256; ++n) {
    FPrefix[n] = uint16_t(kNoCode);
    FSuffix[n] = FFirst[n] = uint8_t(n);
    FLength[n] = 1;
  }
  const uint8_t* In = Source;
  const uint64_t TotalBits = uint64_t(PackedSize) * 8;
  uint64_t BitPos = 0;
  uint8_t* Out = Dest;
  uint8_t* const OutEnd = Dest + UnpackedSize;

  uint32_t CodeWidth = 9, WidenAt = 511, NextCode = kFirstFreeCode, OldCode = kNoCode;

  // A code is only taken when all of its bits are there; bits left at the end are dropped.
  while (BitPos + CodeWidth <= TotalBits) {
    // Up to 12 bits starting anywhere in a byte span at most 3 bytes; never read past the end.
    size_t Byte = size_t(BitPos >> 3);
    uint32_t Window = uint32_t(In[Byte]) << 16;
    if (Byte + 1 < size_t(PackedSize)) Window |= uint32_t(In[Byte + 1]) << 8;
    if (Byte + 2 < size_t(PackedSize)) Window |= In[Byte + 2];
    uint32_t Code = (Window >> (24 - (BitPos & 7) - CodeWidth)) & ((1u << CodeWidth) - 1);
    BitPos += CodeWidth;

    if (Code == kEndOfInformation) break;
    if (Out >= OutEnd) break;
    if (Code == kClearCode) {
      CodeWidth = 9, WidenAt = 511, NextCode = kFirstFreeCode, OldCode = kNoCode;
      continue;
    }
    if (Code > NextCode) InvalidOpcode();
    if (OldCode == kNoCode) {
      // The first code after a clear must be a single byte: no string has been defined yet.
      if (Code >= kFirstFreeCode) InvalidOpcode();
      *Out++ = uint8_t(Code);
      OldCode = Code;
      continue;
    }

    // The string to write: an existing entry, or (code = next free code) the previous string
    // followed by its own first byte.
    uint32_t Walk = Code == NextCode ? OldCode : Code;
    const uint32_t Total = FLength[Walk] + (Code == NextCode ? 1u : 0u);
    uint32_t Length = Total;
    const uint8_t First = FFirst[Walk];
    const size_t Room = size_t(OutEnd - Out);
    if (Code == NextCode) {
      if (Length <= Room) Out[Length - 1] = First;
      --Length;
    }
    // Write the string from its last byte back to its first; bytes past the end are dropped.
    if (Length <= Room) {
      uint8_t* P = Out + Length;
      while (Walk >= kFirstFreeCode) {
        *--P = FSuffix[Walk];
        Walk = FPrefix[Walk];
      }
      *--P = uint8_t(Walk);
    } else {
      size_t Pos = Length;
      while (Walk != kNoCode) {
        if (--Pos < Room) Out[Pos] = FSuffix[Walk];
        Walk = FPrefix[Walk];
      }
    }
    Out += Total < Room ? Total : Room;

    if (NextCode < kTableSize) {
      FPrefix[NextCode] = uint16_t(OldCode);
      FSuffix[NextCode] = First;
      FFirst[NextCode] = FFirst[OldCode];
      FLength[NextCode] = uint16_t(FLength[OldCode] + 1);
      ++NextCode;
    }
    if (NextCode == WidenAt && CodeWidth < 12) {
      ++CodeWidth;
      WidenAt = (1u << CodeWidth) - 1;
    }
    OldCode = Code;
  }
  FOutputCount = int32_t(Out - Dest);
}

}  // namespace kw
