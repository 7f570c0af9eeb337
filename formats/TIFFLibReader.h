// The TIFF files our own reader does not cover, read through libtiff on the same stream.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace kw {

// When the first image of the TIFF data at the stream's position is one the own reader does not
// cover (another compression, old-style LZW, tiles, separate planes, fill order 2, BigTIFF,
// depths, number formats and colour models it does not handle), reads it through libtiff into
// Bitmap and returns true. Otherwise, also when libtiff cannot make sense of the file at all,
// puts the stream back and returns false: the own reader then reads it or gives its reason.
// Failures raise Exception("TIFF: ...").
bool LoadTIFFThroughLibrary(TStream& Stream, TBitmap& Bitmap);

}  // namespace kw
