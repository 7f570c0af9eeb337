// The JPEG target: written with the run's compression settings (the dialog's in the window, the
// command line's in batch mode).
#include "app/TargetFormats.h"
#include "platform/Bitmap.h"
#include "platform/JPEGImage.h"

namespace kw {

void WriteJPEG(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings& Settings) {
  TJPEGImage Writer;
  Writer.SetCompressionQuality(Settings.Quality);
  Writer.SetProgressiveEncoding(Settings.Progressive);
  Writer.Compress(Bitmap);     // straight from the bitmap's rows, no copy of the picture
  Writer.SaveToFile(Target);  // through a temporary file that replaces the target when complete
}

}  // namespace kw
