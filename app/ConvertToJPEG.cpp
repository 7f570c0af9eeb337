// The JPEG target step: the compression settings first, then one JPEG writer for the run.
#include "app/ConversionRun.h"
#include "platform/Exceptions.h"

namespace kw {

bool JPEGTargetAvailable() { return false; }

void TConversionRun::ConvertToJPEG() {}

}  // namespace kw
