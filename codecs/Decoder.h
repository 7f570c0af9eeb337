// TDecoder: the interface of every decompressor. A reader makes one decoder per picture and
// calls Decode once per strip, row or block. Every decoder stays inside both buffers whatever the
// data says: it never reads at or past Source + PackedSize nor writes at or past
// Dest + UnpackedSize.
#pragma once

#include <cstdint>

#include "platform/Exceptions.h"

namespace kw {

class TDecoder {
public:
  virtual ~TDecoder() = default;
  // Source may be left advanced past what was consumed (decoders say whether they do).
  virtual void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
    (void)Source, (void)Dest, (void)PackedSize, (void)UnpackedSize;
    throw EInvalidGraphicOperation("Abstract decoder: Decode is not implemented");
  }
  // The packing direction; no decoder packs, so concrete decoders do nothing here.
  virtual void Encode(const uint8_t* Source, uint8_t* Dest, uint32_t Count) {
    (void)Source, (void)Dest, (void)Count;
    throw EInvalidGraphicOperation("Abstract decoder: Encode is not implemented");
  }
};

}  // namespace kw
