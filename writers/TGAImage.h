// Unit TGAImage: the bitmap class through which a conversion run writes Targa files.
#pragma once

#include <string>

#include "platform/Bitmap.h"

namespace kw {

// The image-ID text every file written by a TTGAImage carries.
inline constexpr const char* DefaultImageID = "Morgenfalter";

class TTGAImage : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  TTGAImage() : FImageID(DefaultImageID) {}

  const std::string& ImageID() const { return FImageID; }

  // Writes an uncompressed Targa file: colour-mapped for 1-, 4- and 8-bit bitmaps, 24-bit
  // truecolour for all others. Replaces any file of that name, only once it is complete.
  void SaveToFile(const std::filesystem::path& FileName) override;
  // Reads a Targa file; a header the reader refuses leaves a 1 x 1 image.
  void LoadFromFile(const std::filesystem::path& FileName) override;

private:
  std::string FImageID;
};

}  // namespace kw
