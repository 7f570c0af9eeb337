// Colour profiles on the way to a target. Targets that carry a profile (JPEG, PNG, TIFF, WebP)
// keep the source's one where it describes the pixels as they are now (RGB for colour, grey
// for grey); for the others (BMP, Targa) the pixels are converted to sRGB through lcms2.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

// Afterwards the bitmap carries no profile unless TargetHoldsProfile and the profile fits.
// A profile lcms2 cannot open is dropped and the pixels are kept as they are.
void PrepareColourProfile(TBitmap& Bitmap, bool TargetHoldsProfile);

}  // namespace kw
