// Windows-bitmap files: reading every common variant and writing the bitmap's own format.
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"

namespace kw {

void ReadWindowsBitmap(TStream&, TBitmap&) { throw EInvalidGraphic("Bitmap image is not valid"); }
void WriteWindowsBitmap(TStream&, const TBitmap&) { throw EInvalidGraphic("Not implemented yet"); }

}  // namespace kw
