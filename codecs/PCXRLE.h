// TPCXRLE: PCX run-length coding. A byte of 192 or more is a run (its low six bits count the
// copies of the byte after it); any other byte stands for itself. The count is in output bytes,
// and decoding goes on until UnpackedSize bytes are written, so runs may cross line and plane
// boundaries. It also stops when the PackedSize source bytes are used up.
#pragma once

#include "codecs/Decoder.h"

namespace kw {

class TPCXRLE : public TDecoder {
public:
  // Source is left unchanged.
  void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) override;
  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}

  // Bytes the last Decode wrote: less than UnpackedSize when the source ran out first.
  int32_t Written() const { return FWritten; }

private:
  int32_t FWritten = 0;
};

}  // namespace kw
