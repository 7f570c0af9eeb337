// Drawing a metafile into a bitmap with QPainter: the Qt side of TMetafile::Play.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Graphic.h"
#include "platform/metafile/MetafileHeader.h"

namespace kw {

// Plays the records into Rect of the bitmap (any pixel format). A file that cannot be played
// raises EInvalidGraphic and leaves the bitmap as it was.
void PaintMetafile(const std::vector<uint8_t>& Data, const TMetafileHeader& Header, TBitmap& Bitmap, const TRect& Rect);

}  // namespace kw
