// The TIFF target: lossless, LZW with the horizontal predictor, in the picture's own layout.
#include "app/TargetFormats.h"
#include "writers/TiffWriter.h"

namespace kw {

void WriteTIFF(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings&) { WriteTiffFile(Bitmap, Target); }

}  // namespace kw
