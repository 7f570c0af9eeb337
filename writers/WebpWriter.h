// The WebP target through libwebp: lossy at a quality of 0..100 or lossless (exact colours,
// also under transparent pixels), alpha kept in both. A colour profile and an EXIF block are
// added as the file's ICCP and EXIF chunks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/Bitmap.h"

namespace kw {

struct TWebpSettings {
  int Quality = 70;  // lossy quality, 0..100
  bool Lossless = false;
};

// Raises EInvalidGraphic("WebP: ...") when libwebp refuses the picture (for instance one wider
// or taller than 16383 pixels, the format's limit).
std::vector<uint8_t> EncodeWebp(const TBitmap& Bitmap, const TWebpSettings& Settings);
// Encodes lossily at Quality and decodes the result into Result, for the compression dialog's
// preview; returns the compressed size in bytes.
size_t WebpRoundTrip(const TBitmap& Source, int Quality, TBitmap& Result);
// Encodes and writes through a temporary file that replaces FileName only when complete.
void WriteWebpFile(const TBitmap& Bitmap, const TWebpSettings& Settings, const std::filesystem::path& FileName);

}  // namespace kw
