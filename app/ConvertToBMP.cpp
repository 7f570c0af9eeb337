// The Windows-bitmap target: the bitmap writes itself, in its own pixel format.
#include "app/TargetFormats.h"
#include "platform/Bitmap.h"

namespace kw {

void WriteBMP(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings&) { Bitmap.SaveToFile(Target); }

}  // namespace kw
