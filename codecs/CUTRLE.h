// TCUTRLE: the run-length packets of one Dr. Halo CUT line.
//
// A line is a 2-byte byte count (not consulted), then packets, then a 0 byte:
//   control C with bit 7 set    a run: the next byte, C & 0x7F times
//   control C with bit 7 clear  C literal bytes follow
// Decode leaves Source just after the line's terminating 0, so a reader can decode line after line
// on one cursor. It stays inside both buffers: PackedSize is the number of bytes left at Source,
// UnpackedSize the room at Dest. Where the data would go past either, it stops there and says so.
#pragma once

#include "codecs/BoundedDecoder.h"

namespace kw {

class TCUTRLE : public TBoundedDecoder {
public:
protected:
  TDecodeResult Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) override;
  bool MovesSource() const override { return true; }
};

}  // namespace kw
