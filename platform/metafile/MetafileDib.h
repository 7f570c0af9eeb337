// Device-independent bitmaps inside metafile records (blits, stretched DIBs, pattern brushes).
#pragma once

#include <QImage>

#include "platform/metafile/MetafileReader.h"

namespace kw {

// Decodes a bitmap from its header with colour table (Info) and its pixel rows (Bits) into an
// RGB32 image, top row first. BottomUp tells how the rows were stored (the source rectangle of
// a stretched DIB counts from the bottom then). A null image means a bitmap the player does not
// show (colours as indexes into a palette); a malformed one raises.
QImage DecodeDib(TMfReader Info, TMfReader Bits, uint32_t Usage, bool* BottomUp = nullptr);
// The same for a packed bitmap (header, colour table and rows in one piece) as WMF records hold it.
QImage DecodePackedDib(TMfReader Packed, uint32_t Usage, bool* BottomUp = nullptr);

}  // namespace kw
