// The metadata a picture carries (TPictureMetadata): the EXIF orientation (reading it, turning
// a bitmap upright by it, marking a carried block as upright) and a colour profile's kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace kw {

// The orientation tag (1..8) of a TIFF-structured EXIF block ("II*\0" or "MM\0*" first);
// 1 when the block has none or cannot be followed.
int ExifOrientation(std::span<const uint8_t> Exif);
// Sets the orientation tag of the block to 1 where there is one (the pixels are upright now).
void ResetExifOrientation(std::vector<uint8_t>& Exif);
// The block without a leading "Exif\0\0" (JPEG APP1 and some WebP files carry it).
std::vector<uint8_t> StripExifPrefix(std::span<const uint8_t> Block);

// The data colour space of an ICC profile ("RGB ", "GRAY", "CMYK", ...; "" when it has none).
std::string IccColourSpace(std::span<const uint8_t> Profile);

// Turns the picture so that it shows upright (orientations 2..8 mirror and/or rotate it; 1 and
// unknown values leave it). Palette pictures keep their palette.
void ApplyOrientation(TBitmap& Bitmap, int Orientation);

}  // namespace kw
