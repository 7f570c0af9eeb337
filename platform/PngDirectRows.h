// The image data of plain opaque PNG files read without libpng's row machinery: the chunks
// walked here, inflated in one piece, unfiltered and narrowed straight into the bitmap's rows.
#pragma once

#include "platform/Bitmap.h"
#include "platform/PngLib.h"
#include "platform/Streams.h"

namespace kw {

// Whether rows of layout L (a TPngDelivery::BGR header) can be read by ReadPngRowsDirect:
// 8- or 16-bit grey or RGB, not interlaced, no transparency chunk, rows of at most some tens of
// MB when inflated.
bool PngRowsReadDirectly(const TPngRowLayout& L);

// Reads the image data into Dest (pf24bit, L's size) from the stream where TPngReader::
// ReadHeader left it: just after the first IDAT chunk's length and type. Returns false, with the
// stream put back there, for anything but a sound file (a bad CRC, image data short, too long or
// not ending with the rows, an unknown filter): the caller then reads the rows with libpng, which
// deals with such files as it always has.
bool ReadPngRowsDirect(TStream& Stream, const TPngRowLayout& L, TBitmap& Dest);

}  // namespace kw
