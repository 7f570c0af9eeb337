// Device-independent bitmaps inside metafile records (blits, stretched DIBs, pattern brushes).
#pragma once

#include <QImage>
#include <vector>

#include "platform/metafile/MetafileReader.h"

namespace kw {

// Decodes a bitmap from its header with colour table (Info) and its pixel rows (Bits) into an
// RGB32 image, top row first. BottomUp tells how the rows were stored (the source rectangle of
// a stretched DIB counts from the bottom then). Usage 1 (DIB_PAL_COLORS): the colour table holds
// 16-bit indexes into Palette, the logical palette selected when the record plays. A malformed
// bitmap raises.
QImage DecodeDib(TMfReader Info, TMfReader Bits, uint32_t Usage, const std::vector<QRgb>& Palette,
                 bool* BottomUp = nullptr);
// The same for a packed bitmap (header, colour table and rows in one piece) as WMF records hold it.
QImage DecodePackedDib(TMfReader Packed, uint32_t Usage, const std::vector<QRgb>& Palette, bool* BottomUp = nullptr);

}  // namespace kw
