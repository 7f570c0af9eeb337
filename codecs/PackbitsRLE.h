// TPackbitsRLE: PackBits run-length packing (TIFF scheme 32773 and the Photoshop merged image).
// A signed header byte h: 0..127 copies the next h + 1 bytes, -127..-1 repeats the next byte
// 1 - h times, -128 does nothing. The packed size alone ends the work; a run or copy that would
// reach past the end of the output is cut there (OutputFull). Source is left unchanged.
#pragma once

#include <cstdint>

#include "codecs/Decoder.h"

namespace kw {

// The most bytes PackBits data of PackedSize bytes can unpack to: two bytes (a run) give at most
// 128. Readers check declared sizes against it before they allocate.
constexpr int64_t MostPackbitsOutput(int64_t PackedSize) { return PackedSize / 2 * 128; }

class TPackbitsRLE : public TDecoder {
public:
  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}
  // Bytes written by the last Decode call (the name readers used before TDecodeResult).
  int32_t OutputCount() const { return int32_t(Result().Written); }

protected:
  TDecodeResult Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) override;
};

}  // namespace kw
