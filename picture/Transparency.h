// Transparency on the way from a loaded picture to a target. Targets that hold alpha (PNG, TIFF,
// WebP) keep it; the others (BMP, JPEG, Targa) get transparent parts composited onto white,
// partly transparent pixels blended, so no colour hidden under transparency reaches their files.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Graphic.h"

namespace kw {

// A transparent picture that is not a bitmap (an icon, a PNG) as a pf32bit bitmap with its
// alpha. False when the picture cannot give its pixels that way (it is then drawn as before).
bool TakeTransparentPicture(const TGraphic& Picture, TBitmap& Bitmap);

// Makes a loaded picture fit its target: PrepareTransparency, then PrepareColourProfile.
void PrepareForTarget(TBitmap& Bitmap, bool HoldsTransparency, bool HoldsColourProfile);

// Settles the bitmap's transparency for a target. Afterwards a pf32bit bitmap's fourth byte is
// real alpha (padding and an all-zero fourth byte count as opaque), and for targets without
// alpha every pixel is opaque and a transparent palette index has become white.
void PrepareTransparency(TBitmap& Bitmap, bool TargetHoldsAlpha);

// The palette part of PrepareTransparency: a transparent index the bitmap cannot have (no
// palette, or past its end) is dropped; for targets without alpha the index becomes white.
void SettleTransparentIndex(TBitmap& Bitmap, bool TargetHoldsAlpha);

}  // namespace kw
