// A bounded cursor over bytes already in memory: a header, a record, a whole small file. Every
// read is checked against the end of the span and raises an exception there; it never makes up
// zeros past the end, so a truncated file cannot decode as whatever lay behind it.
//
// By default a short read raises the stream read error, as a short TStream::ReadBuffer does; a
// format whose messages differ (the metafiles) passes its own raiser.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/Exceptions.h"

namespace kw {

class TByteReader {
public:
  // Raises the format's exception for a read past the end; What says which check failed.
  using TRaiser = void (*)(const char* What);

  TByteReader() = default;
  TByteReader(const uint8_t* Data, size_t Size, TRaiser Raise = nullptr)
      : FData(Data), FSize(Size), FRaise(Raise) {}
  explicit TByteReader(std::span<const uint8_t> Bytes, TRaiser Raise = nullptr)
      : TByteReader(Bytes.data(), Bytes.size(), Raise) {}
  explicit TByteReader(const std::vector<uint8_t>& Bytes, TRaiser Raise = nullptr)
      : TByteReader(Bytes.data(), Bytes.size(), Raise) {}

  size_t Size() const { return FSize; }
  size_t Pos() const { return FPos; }
  size_t Remaining() const { return FSize - FPos; }
  const uint8_t* Data() const { return FData; }
  bool AtEnd() const { return FPos == FSize; }

  void Seek(uint64_t Pos) {
    if (Pos > FSize) Fail("position past the end");
    FPos = size_t(Pos);
  }
  void Skip(uint64_t N) { Need(N), FPos += size_t(N); }

  uint8_t U8() { return *Take(1); }
  uint16_t U16LE() { const uint8_t* P = Take(2); return uint16_t(P[0] | P[1] << 8); }
  uint16_t U16BE() { const uint8_t* P = Take(2); return uint16_t(P[0] << 8 | P[1]); }
  uint32_t U32LE() {
    const uint8_t* P = Take(4);
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
  }
  uint32_t U32BE() {
    const uint8_t* P = Take(4);
    return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
  }
  uint64_t U64LE() { uint64_t Lo = U32LE(); return Lo | uint64_t(U32LE()) << 32; }
  uint64_t U64BE() { uint64_t Hi = U32BE(); return Hi << 32 | U32BE(); }
  int16_t I16LE() { return int16_t(U16LE()); }
  int16_t I16BE() { return int16_t(U16BE()); }
  int32_t I32LE() { return int32_t(U32LE()); }
  int32_t I32BE() { return int32_t(U32BE()); }
  float F32LE() { return FloatOf(U32LE()); }
  float F32BE() { return FloatOf(U32BE()); }

  // The next N bytes; the cursor moves past them.
  const uint8_t* Take(uint64_t N) {
    Need(N);
    const uint8_t* P = FData + FPos;
    FPos += size_t(N);
    return P;
  }
  // Copies the next N bytes into Out.
  void Read(void* Out, uint64_t N) {
    if (N) std::memcpy(Out, Take(N), size_t(N));
  }
  // The next N bytes as a reader of their own (same raiser); the cursor moves past them.
  TByteReader Sub(uint64_t N) { return TByteReader(Take(N), size_t(N), FRaise); }
  // The bytes [Offset, Offset + Length) of the whole span, wherever the cursor stands.
  TByteReader SubAt(uint64_t Offset, uint64_t Length) const {
    if (Offset > FSize || Length > FSize - Offset) Fail("data offset past the end");
    return TByteReader(FData + Offset, size_t(Length), FRaise);
  }
  // Checks that Count items of ItemSize bytes follow the cursor, before anything is allocated
  // for them.
  void NeedItems(uint64_t Count, uint64_t ItemSize) const {
    if (ItemSize && Count > Remaining() / ItemSize) Fail("count larger than the data");
  }

private:
  static float FloatOf(uint32_t Bits) {
    float F;
    std::memcpy(&F, &Bits, 4);
    return F;
  }
  void Need(uint64_t N) const {
    if (N > FSize - FPos) Fail("data too short");
  }
  [[noreturn]] void Fail(const char* What) const {
    if (FRaise) FRaise(What);
    throw EReadError(kStreamReadError);
  }

  const uint8_t* FData = nullptr;
  size_t FSize = 0, FPos = 0;
  TRaiser FRaise = nullptr;
};

}  // namespace kw
