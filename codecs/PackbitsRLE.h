// TPackbitsRLE: PackBits run-length packing (TIFF scheme 32773 and the Photoshop merged image).
// A signed header byte h: 0..127 copies the next h + 1 bytes, -127..-1 repeats the next byte
// 1 - h times, -128 does nothing. The packed size alone ends the work; a run or copy that would
// reach past the end of the output is cut there. Source is left unchanged.
#pragma once

#include <cstdint>

#include "codecs/Decoder.h"

namespace kw {

// The most bytes PackBits data of PackedSize bytes can unpack to: two bytes (a run) give at most
// 128. Readers check declared sizes against it before they allocate.
constexpr int64_t MostPackbitsOutput(int64_t PackedSize) { return PackedSize / 2 * 128; }

class TPackbitsRLE : public TDecoder {
public:
  void Decode(const uint8_t*& Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize) override;
  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}
  // Bytes written by the last Decode call.
  int32_t OutputCount() const { return FOutputCount; }

private:
  int32_t FOutputCount = 0;
};

}  // namespace kw
