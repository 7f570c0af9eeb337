// CMYK pixels turned into sRGB through the colour profile a file embeds (lcms2), and the small
// lcms2 handles every colour conversion shares.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace kw {

struct TLcmsProfileClose {
  void operator()(void* Profile) const;
};
struct TLcmsTransformDelete {
  void operator()(void* Transform) const;
};
using TLcmsProfile = std::unique_ptr<void, TLcmsProfileClose>;
using TLcmsTransform = std::unique_ptr<void, TLcmsTransformDelete>;

// Opens an embedded profile; empty when lcms2 cannot read it.
TLcmsProfile OpenIccProfile(std::span<const uint8_t> Icc);

class TCmykProfile {
public:
  // Samples of BitsPerSample (8, or 16 stored little-endian), ink 0 meaning none; Inverted:
  // 8-bit samples stored the other way round, 255 meaning no ink (Adobe's CMYK JPEG files).
  // Unusable when Icc is no CMYK profile lcms2 can read.
  TCmykProfile(std::span<const uint8_t> Icc, int BitsPerSample, bool Inverted = false);
  bool Usable() const { return bool(FTransform); }
  // Count pixels of interleaved C, M, Y, K samples to blue, green, red bytes.
  void RowToBgr(const uint8_t* Cmyk, uint8_t* Bgr, uint32_t Count) const;

private:
  TLcmsTransform FTransform;
};

}  // namespace kw
