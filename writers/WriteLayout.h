// How a bitmap is laid out in the files of the lossless targets (PNG, TIFF) and the rows it
// gives them: palette pictures stay palette indices, grey-ramp palettes become grey, pf32bit
// with real alpha becomes RGBA, everything else RGB. Rows are packed the way both formats pack
// them (indices leftmost pixel in the highest bits; samples red, green, blue, alpha).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/Bitmap.h"

namespace kw {

enum class TSampleLayout { slPalette, slGrey, slRGB, slRGBA };

struct TWriteLayout {
  TSampleLayout Kind = TSampleLayout::slRGB;
  int Bits = 8;      // bits per sample (1, 4 or 8 for palette and grey pictures, else 8)
  int Samples = 3;   // samples per pixel
  int64_t RowBytes = 0;
};

TWriteLayout ChooseWriteLayout(const TBitmap& Bitmap);
// Row y of the bitmap in the layout's packing (RowBytes bytes).
void LayoutRow(const TBitmap& Bitmap, const TWriteLayout& Layout, int y, uint8_t* Out);
// Whether a pf32bit bitmap holds alpha other than fully opaque (padding bytes do not count).
bool HasTransparentPixels(const TBitmap& Bitmap);

// The picture's colour profile if it may go into a file of this layout (grey files take grey
// profiles, all others RGB ones); empty otherwise.
std::span<const uint8_t> FittingProfile(const TBitmap& Bitmap, const TWriteLayout& Layout);

// For targets that store alpha but no transparent palette entry (TIFF, WebP): a palette picture
// with a transparent index as pf32bit whose pixels of that index are transparent, in Storage;
// any other picture is returned as it is.
const TBitmap& WithIndexAsAlpha(const TBitmap& Bitmap, TBitmap& Storage);

// Writes an encoded file through a temporary file that replaces FileName only when complete.
void SaveEncodedFile(const std::filesystem::path& FileName, std::span<const uint8_t> Bytes);

}  // namespace kw
