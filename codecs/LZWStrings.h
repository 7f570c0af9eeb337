// The string table both LZW decoders (TIFF's and GIF's) keep: one 8-byte word per code.
//
// Every string of the table has already been written to the output once, in one piece: an
// entry is the previous string followed by the first byte of the current one, which directly
// follows it. So a string longer than 7 bytes is kept as the offset of that piece in the output
// and its length, and copied from there instead of walking a prefix chain. Shorter strings, most
// of them, are kept whole with their length in the top byte, and are written from the table in
// one store. One word an entry keeps a 4096-entry table in the first-level cache.
//
// A short string: its bytes (byte i in bits 8i to 8i + 7, zeros above) and its length in the
// top byte. A long one: kLong, its length in bits 32 to 47 and where it was written in bits 0
// to 31. A long entry of length 0 marks a control code (clear, end), which the fast loops leave
// to the careful one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kw::lzw {

constexpr uint32_t kTableSize = 4096;
constexpr uint32_t kLongestShort = 7;
constexpr uint64_t kOneByteMore = uint64_t(1) << 56;
constexpr uint64_t kLong = uint64_t(1) << 63;

// The entry of the code that stands for the single byte B (GIF's roots above 255 repeat the
// bytes: only the low eight bits count).
constexpr uint64_t Root(uint32_t B) { return kOneByteMore | (B & 0xFF); }

inline uint32_t LengthOf(uint64_t Entry) {
  return Entry < kLong ? uint32_t(Entry >> 56) : uint32_t(Entry >> 32) & 0xFFFF;
}

// Where the byte after a short string of each length goes: a multiplication, as a shift by a
// variable count costs three operations on processors without BMI2.
constexpr uint64_t kPlace[8] = {1, uint64_t(1) << 8, uint64_t(1) << 16, uint64_t(1) << 24,
                                uint64_t(1) << 32, uint64_t(1) << 40, uint64_t(1) << 48, uint64_t(1) << 56};

// The entry of a string (Entry, Length bytes written at Pos) followed by Byte.
inline uint64_t Append(uint64_t Entry, uint32_t Length, size_t Pos, uint64_t Byte) {
  return Length < kLongestShort ? (Entry | Byte * kPlace[Length]) + kOneByteMore
                                : kLong | uint64_t(Length + 1) << 32 | uint32_t(Pos);
}

// How many more short strings the fast loops may write after the first After bytes of an
// output of Size bytes: each must start at least 16 bytes before its end, so that its word and
// one more still fit.
inline uint64_t ShortsThatFit(size_t After, size_t Size) {
  const size_t FastEnd = Size - 16;
  return After < FastEnd ? (FastEnd - After + kLongestShort - 1) / kLongestShort : 0;
}

inline void StoreLittleEndian64(uint8_t* P, uint64_t V) {
  if constexpr (std::endian::native == std::endian::big) V = __builtin_bswap64(V);
  std::memcpy(P, &V, 8);
}

// Copies Length bytes from an earlier part of the output, which ends at Dest or before, in whole
// 8-byte words; the caller makes sure a word past the end still fits. Bytes a word carries past
// the string are written again later.
inline void CopyWords(uint8_t* Dest, const uint8_t* Source, size_t Length) {
  for (size_t i = 0; i < Length; i += 8) {
    uint64_t W;
    std::memcpy(&W, Source + i, 8);
    std::memcpy(Dest + i, &W, 8);
  }
}

}  // namespace kw::lzw
