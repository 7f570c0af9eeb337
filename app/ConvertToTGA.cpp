// The Targa target step: one Targa writer for the whole run.
#include "app/ConversionRun.h"
#include "platform/Exceptions.h"

namespace kw {

bool TargaTargetAvailable() { return false; }

void TConversionRun::ConvertToTGA() {}

}  // namespace kw
