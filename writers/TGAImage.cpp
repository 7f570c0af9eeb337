/*
 * Saves a bitmap through the Targa writer and loads one through the reader into this same object.
 */
#include "writers/TGAImage.h"

#include "picture/BitmapTools.h"
#include "writers/Targa.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TTGAImage, TBitmap)

void TTGAImage::SaveToFile(const std::filesystem::path& FileName) {
  TPixelFormat Format = PixelFormat();
  if (Format == pfDevice) Format = BitsToPixelFormat(uint32_t(PixelFormatBits(pfDevice)));  // the screen's depth
  // Type 1 stores palette indices, which the writer refuses for deeper bitmaps.
  const uint8_t ImageType = (Format == pf1bit || Format == pf4bit || Format == pf8bit) ? 1 : 2;
  WriteTargaFile(FileName, *this, ImageType, FImageID);
}

void TTGAImage::LoadFromFile(const std::filesystem::path& FileName) { ReadTargaFile(FileName, *this); }

}  // namespace kw
