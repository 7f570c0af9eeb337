// Bounded little-endian reads over one metafile record (or the whole file). Every read is checked
// against the end of its span, so a record that claims more than it holds raises instead of
// reading what lies behind it; the players skip such a record (TRecordGuard).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ByteReader.h"
#include "platform/Exceptions.h"

namespace kw {

[[noreturn]] inline void MetafileError(const std::string& What) {
  throw EInvalidGraphic("Invalid metafile: " + What);
}

// The byte cursor's checks, said in a metafile's terms.
[[noreturn]] inline void RaiseMetafileRead(const char* What) {
  const std::string W = What;
  if (W == "position past the end") MetafileError("field past the end of its record");
  if (W == "data offset past the end") MetafileError("data offset past the end of its record");
  if (W == "count larger than the data") MetafileError("count larger than its record");
  MetafileError("record too short");
}

class TMfReader : public TByteReader {
public:
  TMfReader() : TByteReader(nullptr, 0, RaiseMetafileRead) {}
  TMfReader(const uint8_t* Data, size_t Size) : TByteReader(Data, Size, RaiseMetafileRead) {}

  uint16_t U16() { return U16LE(); }
  int16_t I16() { return I16LE(); }
  uint32_t U32() { return U32LE(); }
  int32_t I32() { return I32LE(); }
  float F32() { return F32LE(); }
  // The bytes [Offset, Offset + Length) of this span as a reader of their own.
  TMfReader Sub(uint64_t Offset, uint64_t Length) const {
    const TByteReader Part = SubAt(Offset, Length);
    return TMfReader(Part.Data(), Part.Size());
  }
};

// A file the player cannot draw truly (not a damaged record): it is refused, never skipped.
class EMetafileUnsupported : public EInvalidGraphic { using EInvalidGraphic::EInvalidGraphic; };

// Plays records one at a time: a record whose contents are malformed (a count larger than the
// record, an object index out of range) is skipped, as other players do, and the rest of the
// picture is drawn. A file none of whose records plays raises the first record's error, so a
// broken file is never drawn blank and taken for converted.
class TRecordGuard {
public:
  // Fn plays one record and returns false at the end record; Counts: the record draws or sets
  // state (not the header or the end record).
  template <class F>
  bool Play(bool Counts, F&& Fn) {
    try {
      bool More = Fn();
      FPlayed += Counts;
      return More;
    } catch (const EMetafileUnsupported&) {
      throw;
    } catch (const EInvalidGraphic& E) {
      if (FFirstError.empty()) FFirstError = E.what();
      return true;
    }
  }
  void Finish() const {
    if (!FPlayed && !FFirstError.empty()) throw EInvalidGraphic(FFirstError);
  }

private:
  size_t FPlayed = 0;
  std::string FFirstError;
};

}  // namespace kw
