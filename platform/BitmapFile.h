// Windows-bitmap reading for the readers that embed bitmaps with their own rules (icons).
#pragma once

#include "platform/Bitmap.h"

namespace kw {

// ReadWindowsBitmap, with RawAlpha keeping the fourth byte of 32-bit pixels exactly as stored:
// icons carry their alpha there even without an alpha mask, and decide themselves what an alpha
// channel of zeros means. Plain bitmaps treat that byte as alpha only where a mask says so.
void ReadWindowsBitmap(TStream& Stream, TBitmap& Bitmap, bool RawAlpha);

}  // namespace kw
