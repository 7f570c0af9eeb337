// TGIFLZW: expands the LZW data of one GIF image (codes packed least significant bit first,
// clear and end codes derived from the image's minimum code size, widths up to 12 bits).
//
// Decoding ends at the end code, when UnpackedSize bytes are written, or when PackedSize bytes
// are read, whichever comes first; the rest of the destination keeps what the caller put there.
// A code that names a string not yet defined raises "GIF LZW: invalid opcode.".
#pragma once

#include <array>
#include <cstdint>

#include "codecs/Decoder.h"

namespace kw {

class TGIFLZW : public TDecoder {
public:
  // The largest minimum code size whose clear code and first free code still fit the
  // 4096-entry code table (GIF files use 2 to 8).
  static constexpr int kMaxInitialCodeSize = 11;

  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}

  uint8_t InitialCodeSize() const { return FInitialCodeSize; }
  // Raises Exception for sizes above kMaxInitialCodeSize.
  void SetInitialCodeSize(uint8_t Value);

  // The bytes Decode would write into UnpackedSize bytes, found from the string lengths alone
  // without writing any; an invalid code raises the same error. Readers use it to learn whether
  // the data of a large picture really gives its pixels before they allocate it.
  size_t CountOutput(const uint8_t* Source, size_t PackedSize, size_t UnpackedSize);

protected:
  // Source is left unchanged.
  TDecodeResult Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) override;

private:
  static constexpr uint32_t kTableSize = 4096;

  uint8_t FInitialCodeSize = 8;
  // Every string of the code table already stands somewhere in the output: a new entry is the
  // previous code's string followed by the first byte of the current one, and both were just
  // written side by side. So an entry is kept as the output position of its latest occurrence
  // and its length, and a code is expanded with a forward copy instead of a walk along a
  // prefix chain. Roots (codes below the clear code) are written directly.
  std::array<uint32_t, kTableSize> FStart{};
  std::array<uint16_t, kTableSize> FLength{};
};

}  // namespace kw
