// TDecoder: the interface of every decompressor. A reader makes one decoder per picture and
// calls Decode once per strip, row or block. Every decoder stays inside both buffers whatever the
// data says: it never reads at or past Source + PackedSize nor writes at or past
// Dest + UnpackedSize.
//
// Every decoder reports how a call ended in the same TDecodeResult, so a reader can refuse damaged
// data with its own message: how many bytes it took and wrote, whether the data wanted more room
// than the output had, and whether the packed bytes ran out before the data's own end (its end
// marker, or the full output for decoders that end there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Exceptions.h"

namespace kw {

struct TDecodeResult {
  size_t Consumed = 0;      // packed bytes taken from Source
  size_t Written = 0;       // bytes written at Dest
  bool OutputFull = false;  // the data wanted to write past UnpackedSize; what fitted was written
  bool InputEnded = false;  // the packed bytes ended before the data did
};

class TDecoder {
public:
  virtual ~TDecoder() = default;

  TDecodeResult Decode(std::span<const uint8_t> Source, std::span<uint8_t> Dest) {
    FResult = Run(Source.data(), Source.size(), Dest.data(), Dest.size());
    return FResult;
  }
  // The interface as readers have always called it: negative sizes count as 0, and Source is
  // moved past what was consumed only by decoders that say so (MovesSource).
  void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) {
    const auto Packed = size_t(PackedSize > 0 ? PackedSize : 0), Unpacked = size_t(UnpackedSize > 0 ? UnpackedSize : 0);
    FResult = Run(Source, Packed, Dest, Unpacked);
    if (MovesSource()) Source += FResult.Consumed;
  }
  // How the last Decode call ended.
  const TDecodeResult& Result() const { return FResult; }

  // The packing direction; no decoder packs, so concrete decoders do nothing here.
  virtual void Encode(const uint8_t* Source, uint8_t* Dest, uint32_t Count) {
    (void)Source, (void)Dest, (void)Count;
    throw EInvalidGraphicOperation("Abstract decoder: Encode is not implemented");
  }

protected:
  // The work of one Decode call; Source and Dest may be null when their size is 0.
  virtual TDecodeResult Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) {
    (void)Source, (void)Dest, (void)PackedSize, (void)UnpackedSize;
    throw EInvalidGraphicOperation("Abstract decoder: Decode is not implemented");
  }
  // Whether the pointer form of Decode leaves Source after the bytes consumed.
  virtual bool MovesSource() const { return false; }

private:
  TDecodeResult FResult;
};

}  // namespace kw
