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
#include "codecs/LZWStrings.h"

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
  class TCallerBytes;
  // Where decoding stands between codes.
  struct TRun {
    uint64_t BitPos, OldEntry;
    size_t Pos, Reach;
    uint32_t NextCode, OldLength;
  };
  template <bool Write, uint32_t Width, bool Grow>
  void RunCodes(TRun& R, const uint8_t* In, uint8_t* Dest, size_t UnpackedSize, uint64_t Codes, TCallerBytes* Kept);
  template <bool Write>
  TDecodeResult Unpack(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize);

  uint8_t FInitialCodeSize = 8;
  // The string table (its layout is in LZWStrings.h).
  std::array<uint64_t, lzw::kTableSize> FTable{};
};

}  // namespace kw
