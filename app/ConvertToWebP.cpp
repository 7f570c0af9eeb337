// The WebP target: lossy at the run's quality (the compression dialog's in the window, the
// command line's in batch mode), or lossless when the command line asks for it.
#include "app/TargetFormats.h"
#include "writers/WebpWriter.h"

namespace kw {

void WriteWebP(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings& Settings) {
  WriteWebpFile(Bitmap, {Settings.Quality, Settings.Lossless}, Target);
}

}  // namespace kw
