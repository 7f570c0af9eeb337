// TPCXRLE: PCX run-length coding. A byte of 192 or more is a run (its low six bits count the
// copies of the byte after it); any other byte stands for itself. The count is in output bytes,
// and decoding goes on until UnpackedSize bytes are written, so runs may cross line and plane
// boundaries. It also stops when the PackedSize source bytes are used up; the bytes of Dest past
// the ones written may then have changed (never past UnpackedSize), as packets are written in
// whole words while there is room.
//
// TPCXRunReader decodes the same data in pieces (a line at a time): a run cut at the end of one
// piece goes on at the start of the next, so the pieces join up to what one call would write.
#pragma once

#include "codecs/Decoder.h"

namespace kw {

class TPCXRunReader {
public:
  TPCXRunReader(const uint8_t* Source, size_t PackedSize) : FStart(Source), FIn(Source), FEnd(Source + PackedSize) {}

  // Writes the next Size bytes at Dest; returns how many it wrote, fewer when the data ended.
  size_t Read(uint8_t* Dest, size_t Size);
  // Source bytes taken so far.
  size_t Consumed() const { return size_t(FIn - FStart); }
  // Copies still owed by a run that the last Read cut at its end.
  size_t Pending() const { return FPending; }

private:
  const uint8_t* FStart;
  const uint8_t* FIn;
  const uint8_t* FEnd;
  size_t FPending = 0;
  uint8_t FValue = 0;
};

class TPCXRLE : public TDecoder {
public:
  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}

  // Bytes the last Decode wrote: less than UnpackedSize when the source ran out first (the name
  // readers used before TDecodeResult).
  int32_t Written() const { return int32_t(Result().Written); }

protected:
  // Source is left unchanged. OutputFull: the last run was cut at UnpackedSize.
  TDecodeResult Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) override;
};

}  // namespace kw
