// TRLADecoder: the run-length packets of one channel of one Wavefront RLA line.
//
// The packets fill exactly PackedSize source bytes; each starts with a signed count byte C:
//   C >= 0   a run: the next byte, C + 1 times (1 to 128)
//   C < 0    -C literal bytes follow (1 to 128)
// Source is not moved. Decoding stays inside both buffers: it stops where the packets would read
// past PackedSize bytes or write past UnpackedSize bytes, and says which happened.
#pragma once

#include "codecs/BoundedDecoder.h"

namespace kw {

class TRLADecoder : public TBoundedDecoder {
public:
protected:
  TDecodeResult Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) override;
};

}  // namespace kw
