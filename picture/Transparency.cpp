/*
 * Brings a picture's transparency into a form its target can hold. Alpha bytes and the transparent
 * palette index are settled first, the colour profile after them. The steps share the bitmap's
 * metadata: AlphaIsPadding and TransparentIndex, where -1 means none.
 */
#include "picture/Transparency.h"

#include "picture/ColourProfile.h"
#include "platform/AlphaChannel.h"
#include "platform/Exceptions.h"
#include "platform/Icon.h"

namespace kw {

bool TakeTransparentPicture(const TGraphic& Picture, TBitmap& Bitmap) {
  if (Picture.InheritsFrom(TIcon::StaticClass())) {
    Bitmap = static_cast<const TIcon&>(Picture).Image();
    return true;
  }
  try {
    Bitmap.Assign(Picture);  // pictures that can hand over their pixels with alpha
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

namespace {
// colour * alpha + white * (1 - alpha), rounded.
void CompositeOntoWhite(TBitmap& B) {
  for (int y = 0; y < B.Height(); ++y) {
    uint8_t* P = B.ScanLine(y);
    for (int x = 0; x < B.Width(); ++x, P += 4) {
      const unsigned A = P[3], Rest = 255 - A;
      // Adding 127 rounds to nearest: colour 100 at alpha 128 gives (12800 + 32385 + 127) / 255 =
      // 177.
      for (int c = 0; c < 3; ++c) P[c] = uint8_t((P[c] * A + 255 * Rest + 127) / 255);
      P[3] = 255;
    }
  }
}
}  // namespace

void PrepareForTarget(TBitmap& Bitmap, bool HoldsTransparency, bool HoldsColourProfile) {
  PrepareTransparency(Bitmap, HoldsTransparency);
  PrepareColourProfile(Bitmap, HoldsColourProfile);
}

void PrepareTransparency(TBitmap& Bitmap, bool TargetHoldsAlpha) {
  TPictureMetadata& Meta = Bitmap.Metadata();
  if (Bitmap.PixelFormat() == pf32bit) {
    // Tested before compositing, which would turn a picture with an all-zero fourth byte wholly
    // white.
    if (Meta.AlphaIsPadding || AllAlphaZero(Bitmap)) MakeOpaque(Bitmap);
    else if (!TargetHoldsAlpha) CompositeOntoWhite(Bitmap);
    // The fourth byte is real alpha from here on, so a later call must not overwrite it as
    // padding.
    Meta.AlphaIsPadding = false;
  }
  SettleTransparentIndex(Bitmap, TargetHoldsAlpha);
}

void SettleTransparentIndex(TBitmap& Bitmap, bool TargetHoldsAlpha) {
  TPictureMetadata& Meta = Bitmap.Metadata();
  const bool Indexed = Bitmap.PixelFormat() == pf1bit || Bitmap.PixelFormat() == pf4bit || Bitmap.PixelFormat() == pf8bit;
  // Also keeps the palette access below within range.
  if (!Indexed || Meta.TransparentIndex >= int(Bitmap.Palette().size())) Meta.TransparentIndex = -1;
  if (Meta.TransparentIndex >= 0 && !TargetHoldsAlpha) {
    TPalette Palette = Bitmap.Palette();
    Palette[size_t(Meta.TransparentIndex)] = {255, 255, 255, 0};
    Bitmap.SetPalette(std::move(Palette));
    Meta.TransparentIndex = -1;
  }
}

}  // namespace kw
