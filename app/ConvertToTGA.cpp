// The Targa target, written through TTGAImage.
#include "app/TargetFormats.h"
#include "writers/TGAImage.h"

namespace kw {

void WriteTGA(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings&) {
  TTGAImage Image;
  Image.Assign(Bitmap);
  Image.SaveToFile(Target);
}

}  // namespace kw
