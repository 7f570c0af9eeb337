// Bounded little-endian reads over one metafile record (or the whole file). Every read is checked
// against the end of its span, so a record that claims more than it holds ends the picture with
// an exception instead of reading what lies behind it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Exceptions.h"

namespace kw {

[[noreturn]] inline void MetafileError(const std::string& What) {
  throw EInvalidGraphic("Invalid metafile: " + What);
}

class TMfReader {
public:
  TMfReader() = default;
  TMfReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  size_t Size() const { return FSize; }
  size_t Pos() const { return FPos; }
  size_t Remaining() const { return FSize - FPos; }
  const uint8_t* Data() const { return FData; }
  void Seek(size_t Pos) {
    if (Pos > FSize) MetafileError("field past the end of its record");
    FPos = Pos;
  }
  void Skip(size_t N) { Seek(Need(N) + N); }

  uint8_t U8() { return *Take(1); }
  uint16_t U16() {
    const uint8_t* P = Take(2);
    return uint16_t(P[0] | P[1] << 8);
  }
  int16_t I16() { return int16_t(U16()); }
  uint32_t U32() {
    const uint8_t* P = Take(4);
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
  }
  int32_t I32() { return int32_t(U32()); }
  float F32() {
    uint32_t V = U32();
    float F;
    std::memcpy(&F, &V, 4);
    return F;
  }
  // The bytes [Offset, Offset + Length) of this span as a reader of their own.
  TMfReader Sub(uint64_t Offset, uint64_t Length) const {
    if (Offset > FSize || Length > FSize - Offset) MetafileError("data offset past the end of its record");
    return TMfReader(FData + Offset, size_t(Length));
  }
  // Checks that Count items of ItemSize bytes follow the position (no allocation before that).
  void NeedItems(uint64_t Count, uint64_t ItemSize) const {
    if (ItemSize && Count > Remaining() / ItemSize) MetafileError("count larger than its record");
  }

private:
  size_t Need(size_t N) const {
    if (N > FSize - FPos) MetafileError("record too short");
    return FPos;
  }
  const uint8_t* Take(size_t N) {
    size_t At = Need(N);
    FPos += N;
    return FData + At;
  }

  const uint8_t* FData = nullptr;
  size_t FSize = 0, FPos = 0;
};

}  // namespace kw
