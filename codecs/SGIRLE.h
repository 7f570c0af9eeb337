// TSGIRLE: run-length coding of one SGI channel line. A control byte (or, for 2-byte samples,
// a big-endian control word whose low byte counts) holds a count in its low seven bits and a
// literal flag in bit 7; a count of 0 ends the line. 2-byte samples are reduced to their most
// significant byte.
//
// Decoding stops at the end marker, when the PackedSize source bytes are used up (InputEnded),
// or when a packet wants more room than the line has left (OutputFull).
#pragma once

#include "codecs/Decoder.h"

namespace kw {

class TSGIRLE : public TDecoder {
public:
  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}

  // Bytes per sample in the coded data: 1 selects byte packets, anything else 16-bit packets.
  uint8_t SampleBytes() const { return FSampleBytes; }
  void SetSampleBytes(uint8_t Value) { FSampleBytes = Value; }

  // Whether the last Decode met a packet that would have written past UnpackedSize (the name
  // readers used before TDecodeResult).
  bool Overran() const { return Result().OutputFull; }

protected:
  // Source is left unchanged.
  TDecodeResult Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) override;

private:
  uint8_t FSampleBytes = 1;
};

}  // namespace kw
