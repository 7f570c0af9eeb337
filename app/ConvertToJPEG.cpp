// The JPEG target step: the compression settings first (the dialog in the window, the command
// line's values in batch mode), then one JPEG writer for the whole run.
#include "app/ConversionRun.h"
#include "platform/Bitmap.h"
#include "platform/JPEGImage.h"

namespace kw {

bool JPEGTargetAvailable() { return true; }

void TConversionRun::ConvertToJPEG() {
  int Quality = 70;
  bool Progressive = false;
  // Cancelled: nothing is written and the status window stays as the run's start left it.
  if (!FView.AskJPEGSettings(Quality, Progressive)) return;
  TJPEGImage Writer;
  Writer.SetCompressionQuality(Quality);
  Writer.SetProgressiveEncoding(Progressive);
  FView.ShowStatus();
  ConvertFiles("jpg", [&Writer](TBitmap& Bitmap, const std::filesystem::path& Target) {
    Writer.Assign(Bitmap);
    Writer.SaveToFile(Target);  // through a temporary file that replaces the target when complete
  });
}

}  // namespace kw
