// TTIFFLZW: the LZW flavour of TIFF compression scheme 5. Codes are packed most significant bit
// first, start 9 bits wide and grow one code earlier than a plain power-of-two rule would (when
// the next free code reaches 511, 1023 and 2047); 12 bits is the maximum. Once the table holds
// 4096 entries nothing is added until the next clear code. The unpacked size ends the work as
// soon as it is reached, the packed size when the input runs out, and the end-of-information
// code at once. Source is left unchanged. Bytes of Dest past the output count may be
// overwritten (strings are copied in whole words where there is room), never past
// Dest + UnpackedSize.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "codecs/Decoder.h"
#include "codecs/LZWStrings.h"

namespace kw {

// The most bytes LZW data of PackedSize bytes can unpack to. It holds at most 8/9 codes per
// byte; the k-th code after a clear gives at most k bytes (each new string is one longer than an
// earlier one) and no string is longer than the table, so n codes give at most n(n + 1) / 2 and
// at most 4096 n bytes. Readers check declared sizes against it before they allocate.
constexpr int64_t MostTiffLzwOutput(int64_t PackedSize) {
  const int64_t Codes = PackedSize * 8 / 9;
  return Codes < 8191 ? Codes * (Codes + 1) / 2 : Codes * 4096;
}

class TTIFFLZW : public TDecoder {
public:
  TTIFFLZW() {
    // The codes below 256 are single bytes.
    for (uint32_t i = 0; i < 256; ++i) FTable[i] = lzw::Root(i);
    FTable[256] = FTable[257] = lzw::kLong;  // clear and end
  }
  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}
  // Bytes written by the last Decode call (the name readers used before TDecodeResult).
  int32_t OutputCount() const { return int32_t(Result().Written); }
  // The bytes Decode would write into UnpackedSize bytes, found without writing them (string
  // lengths only), at a fraction of the cost; an invalid code raises the same error. Readers use
  // it to learn whether highly packed data really gives the rows it is declared to hold.
  size_t CountOutput(std::span<const uint8_t> Source, size_t UnpackedSize);

protected:
  TDecodeResult Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) override;

private:
  // Where decoding stands between codes.
  struct TRun {
    uint64_t BitPos, OldEntry;
    size_t Pos;
    uint32_t NextCode, OldLength;
  };
  template <bool Write, uint32_t Width, bool Grow>
  void RunCodes(TRun& R, const uint8_t* In, uint8_t* Dest, size_t UnpackedSize, uint64_t Codes);
  template <bool Write>
  TDecodeResult Unpack(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize);

  // The string table (its layout is in LZWStrings.h).
  std::array<uint64_t, lzw::kTableSize> FTable{};
};

}  // namespace kw
