// TSGIRLE: run-length coding of one SGI channel line. A control byte (or, for 2-byte samples,
// a big-endian control word whose low byte counts) holds a count in its low seven bits and a
// literal flag in bit 7; a count of 0 ends the line. 2-byte samples are reduced to their most
// significant byte.
//
// Decoding stops at the end marker, when the PackedSize source bytes are used up, or when the
// line is full (UnpackedSize bytes); Overran() then tells whether the data wanted more room.
#pragma once

#include "codecs/Decoder.h"

namespace kw {

class TSGIRLE : public TDecoder {
public:
  // Source is left unchanged.
  void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) override;
  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}

  // Bytes per sample in the coded data: 1 selects byte packets, anything else 16-bit packets.
  uint8_t SampleBytes() const { return FSampleBytes; }
  void SetSampleBytes(uint8_t Value) { FSampleBytes = Value; }

  // Whether the last Decode met a packet that would have written past UnpackedSize.
  bool Overran() const { return FOverran; }

private:
  uint8_t FSampleBytes = 1;
  bool FOverran = false;
};

}  // namespace kw
