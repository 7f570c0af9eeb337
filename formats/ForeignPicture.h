// What the readers over other libraries (WebP, HEIF/AVIF, JPEG XL) share: the whole input in
// memory, which those libraries decode from, and their red-green-blue(-alpha) rows moved into a
// bitmap (pf32bit with alpha, pf24bit without).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace kw {

// The stream's remaining bytes (as many as there are: a hostile length is never trusted).
std::vector<uint8_t> ReadRestOfStream(TStream& Stream);
// Sets Bitmap to W x H from rows of 3 (R, G, B) or 4 (R, G, B, A) bytes per pixel, Stride bytes
// apart. The size must have passed CheckPictureSize.
void SetFromRGBRows(TBitmap& Bitmap, int W, int H, const uint8_t* Rows, size_t Stride, int Channels);

}  // namespace kw
