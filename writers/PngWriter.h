// The PNG target: a bitmap of any pixel format written losslessly through libpng. Palette
// pictures stay palette PNGs (a transparent index as their tRNS entry), grey-ramp palettes
// become grey, real alpha becomes RGBA, everything else RGB. A colour profile goes into iCCP.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/Bitmap.h"

namespace kw {

// Raises EInvalidGraphic("PNG: <libpng's message>") when libpng fails.
std::vector<uint8_t> EncodePng(const TBitmap& Bitmap);
// Encodes and writes through a temporary file that replaces FileName only when complete.
void WritePngFile(const TBitmap& Bitmap, const std::filesystem::path& FileName);

}  // namespace kw
