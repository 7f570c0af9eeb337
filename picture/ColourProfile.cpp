#include "picture/ColourProfile.h"

#include <lcms2.h>

#include <string>
#include <vector>

#include "platform/CmykProfile.h"
#include "platform/PictureMetadata.h"

namespace kw {

namespace {

bool IsIndexed(TPixelFormat F) { return F == pf1bit || F == pf4bit || F == pf8bit; }

// Whether the profile describes pixels of this bitmap: grey profiles fit grey-palette
// pictures only, RGB profiles fit everything else that is colour. (CMYK, Lab and other
// profiles describe data the readers have already turned into RGB.)
bool ProfileFits(const TBitmap& B, const std::string& Space) {
  if (Space == "RGB ") return true;
  if (Space != "GRAY" || !IsIndexed(B.PixelFormat())) return false;
  for (const TPaletteEntry& E : B.Palette())
    if (E.peRed != E.peGreen || E.peRed != E.peBlue) return false;
  return true;
}

void ConvertToSRGB(TBitmap& B, const std::vector<uint8_t>& Icc, bool Grey) {
  TLcmsProfile Source = OpenIccProfile(Icc);
  TLcmsProfile SRGB(cmsCreate_sRGBProfile());
  if (!Source || !SRGB) return;
  if (IsIndexed(B.PixelFormat())) {
    // Palette pictures: only the palette's colours change.
    TLcmsTransform T(cmsCreateTransform(Source.get(), Grey ? TYPE_GRAY_8 : TYPE_RGB_8, SRGB.get(), TYPE_RGB_8,
                                    INTENT_PERCEPTUAL, 0));
    if (!T) return;
    TPalette P = B.Palette();
    for (TPaletteEntry& E : P) {
      const uint8_t In[3] = {E.peRed, E.peGreen, E.peBlue};
      uint8_t Out[3];
      cmsDoTransform(T.get(), In, Out, 1);
      E.peRed = Out[0], E.peGreen = Out[1], E.peBlue = Out[2];
    }
    B.SetPalette(std::move(P));
    return;
  }
  if (Grey) return;
  if (B.PixelFormat() != pf32bit && B.PixelFormat() != pf24bit) B.SetPixelFormat(pf24bit);
  const bool Four = B.PixelFormat() == pf32bit;
  // The fourth byte (alpha) is copied through unchanged.
  TLcmsTransform T(cmsCreateTransform(Source.get(), Four ? TYPE_BGRA_8 : TYPE_BGR_8, SRGB.get(),
                                  Four ? TYPE_BGRA_8 : TYPE_BGR_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
  if (!T) return;
  for (int y = 0; y < B.Height(); ++y) cmsDoTransform(T.get(), B.ScanLine(y), B.ScanLine(y), cmsUInt32Number(B.Width()));
}
}  // namespace

void PrepareColourProfile(TBitmap& Bitmap, bool TargetHoldsProfile) {
  std::vector<uint8_t>& Icc = Bitmap.Metadata().IccProfile;
  if (Icc.empty()) return;
  const std::string Space = IccColourSpace(Icc);
  if (!ProfileFits(Bitmap, Space)) {
    Icc.clear();
    return;
  }
  if (TargetHoldsProfile) return;
  const std::vector<uint8_t> Profile = std::move(Icc);
  Icc.clear();
  ConvertToSRGB(Bitmap, Profile, Space == "GRAY");
}

}  // namespace kw
