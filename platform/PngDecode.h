// Decoding a PNG held in memory with libpng, for the PNG-packed entries of icon files. libpng's
// longjmp error handling stays inside PngDecode.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"

namespace kw {

// Decodes the PNG in Data into Out as a pf32bit bitmap (blue, green, red, alpha; alpha 255 where
// the file has none). Raises EInvalidGraphic with libpng's message when the data is not a valid
// PNG, and the picture-size error for pictures too large to hold.
void DecodePngToBitmap(const uint8_t* Data, size_t Size, TBitmap& Out);

}  // namespace kw
