// The fourth byte of 32-bit bitmaps: whether a writer left it unset, and making a picture opaque.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

// Whether every pixel of a pf32bit bitmap has a zero fourth byte. Files that do not use that byte
// mostly leave it zero: such a picture is opaque, not invisible.
bool AllAlphaZero(const TBitmap& Bitmap);
// Sets the fourth byte of every pixel of a pf32bit bitmap to 255.
void MakeOpaque(TBitmap& Bitmap);

}  // namespace kw
