// TPCXRLE: PCX run-length coding. A byte of 192 or more is a run (its low six bits count the
// copies of the byte after it); any other byte stands for itself. The count is in output bytes,
// and decoding goes on until UnpackedSize bytes are written, so runs may cross line and plane
// boundaries. It also stops when the PackedSize source bytes are used up.
#pragma once

#include "codecs/Decoder.h"

namespace kw {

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
