/*
 * Turns CMYK rows into BGR through one lcms2 transform that the constructor builds and RowToBgr
 * reuses; a failure in the constructor leaves FTransform empty instead of raising, so callers have
 * to check Usable() before RowToBgr.
 */
#include "platform/CmykProfile.h"

#include <lcms2.h>

#include <bit>

namespace kw {

void TLcmsProfileClose::operator()(void* Profile) const { cmsCloseProfile(Profile); }
void TLcmsTransformDelete::operator()(void* Transform) const { cmsDeleteTransform(Transform); }

TLcmsProfile OpenIccProfile(std::span<const uint8_t> Icc) {
  if (Icc.empty()) return nullptr;
  return TLcmsProfile(cmsOpenProfileFromMem(Icc.data(), cmsUInt32Number(Icc.size())));
}

TCmykProfile::TCmykProfile(std::span<const uint8_t> Icc, int BitsPerSample, bool Inverted) {
  const TLcmsProfile Source = OpenIccProfile(Icc);
  if (!Source || cmsGetColorSpace(Source.get()) != cmsSigCmykData) return;
  const TLcmsProfile SRGB(cmsCreate_sRGBProfile());
  if (!SRGB) return;
  // Inverted counts for 8-bit samples only; with 16-bit ones it has no effect.
  cmsUInt32Number In = BitsPerSample == 16 ? TYPE_CMYK_16 : Inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
  // The samples are stored little-endian, so a big-endian machine has lcms2 swap each pair of
  // bytes.
  if (BitsPerSample == 16 && std::endian::native == std::endian::big) In |= ENDIAN16_SH(1);
  FTransform.reset(cmsCreateTransform(Source.get(), In, SRGB.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, 0));
}

void TCmykProfile::RowToBgr(const uint8_t* Cmyk, uint8_t* Bgr, uint32_t Count) const {
  cmsDoTransform(FTransform.get(), Cmyk, Bgr, Count);
}

}  // namespace kw
