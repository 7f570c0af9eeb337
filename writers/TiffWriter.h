// The TIFF target: a bitmap written losslessly through libtiff, LZW-compressed (with the
// horizontal predictor for 8-bit samples). Palette, grey, RGB and RGBA as the picture is (see
// WriteLayout.h); alpha is stored as unassociated alpha; a colour profile as the ICC tag.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/Bitmap.h"

namespace kw {

// Raises EInvalidGraphic("TIFF: <libtiff's message>") when libtiff fails.
std::vector<uint8_t> EncodeTiff(const TBitmap& Bitmap);
// Encodes and writes through a temporary file that replaces FileName only when complete.
void WriteTiffFile(const TBitmap& Bitmap, const std::filesystem::path& FileName);

}  // namespace kw
