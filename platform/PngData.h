// A look at a PNG's image data before its picture is allocated.
#pragma once

#include "platform/Streams.h"

namespace kw {

// Whether the image data (the IDAT chunks) of the PNG at the stream's position inflates to the
// rows its header declares; the stream is put back. Pictures whose rows are small pass without
// a look. A few bytes of a file cannot then make a huge picture that is allocated, and takes
// seconds, before its data turns out short or damaged.
bool PngDataFillsPicture(TStream& Stream);

}  // namespace kw
