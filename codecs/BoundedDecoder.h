// TBoundedDecoder: a decoder that ends early rather than leave its buffers, and tells its reader
// why, so the reader can refuse the file with its own message.
#pragma once

#include "codecs/Decoder.h"

namespace kw {

class TBoundedDecoder : public TDecoder {
public:
  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}

  // How the last Decode ended: the packets wanted more than UnpackedSize bytes of output (what
  // fitted was written), or they wanted source bytes beyond PackedSize.
  bool Overflowed() const { return FOverflowed; }
  bool Truncated() const { return FTruncated; }
  // Bytes the last Decode wrote.
  int32_t Written() const { return FWritten; }

protected:
  bool FOverflowed = false, FTruncated = false;
  int32_t FWritten = 0;
};

}  // namespace kw
