// The Targa target step: one Targa writer for the whole run.
#include "app/ConversionRun.h"
#include "writers/TGAImage.h"

namespace kw {

bool TargaTargetAvailable() { return true; }

void TConversionRun::ConvertToTGA() {
  TTGAImage Image;
  FView.ShowStatus();
  ConvertFiles("tga", [&Image](TBitmap& Bitmap, const std::filesystem::path& Target) {
    Image.Assign(Bitmap);
    Image.SaveToFile(Target);
  });
}

}  // namespace kw
