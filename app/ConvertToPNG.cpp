// The PNG target: lossless, in the picture's own layout (palette, grey, RGB or RGBA).
#include "app/TargetFormats.h"
#include "writers/PngWriter.h"

namespace kw {

void WritePNG(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings&) { WritePngFile(Bitmap, Target); }

}  // namespace kw
