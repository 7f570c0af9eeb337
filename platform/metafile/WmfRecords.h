// The records of a Windows metafile: a 32-bit size in 16-bit words, a 16-bit function number and
// the parameters; a zero function ends the file. Shared by the header reader and the player.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/metafile/MetafileReader.h"

namespace kw {

enum : uint16_t {
  META_EOF = 0x0000, META_SAVEDC = 0x001E, META_REALIZEPALETTE = 0x0035, META_CREATEPALETTE = 0x00F7, META_SELECTPALETTE = 0x0234,
  META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104, META_SETPOLYFILLMODE = 0x0106,
  META_SETSTRETCHBLTMODE = 0x0107, META_RESTOREDC = 0x0127, META_SELECTCLIPREGION = 0x012C,
  META_INVERTREGION = 0x012A, META_FRAMEREGION = 0x0429, META_PAINTREGION = 0x012B, META_FILLREGION = 0x0228,
  META_SELECTOBJECT = 0x012D, META_SETTEXTALIGN = 0x012E, META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0, META_CREATEPATTERNBRUSH = 0x01F9, META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209, META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C,
  META_SETVIEWPORTEXT = 0x020E, META_OFFSETWINDOWORG = 0x020F, META_LINETO = 0x0213, META_MOVETO = 0x0214, META_OFFSETCLIPRGN = 0x0220,
  META_CREATEPENINDIRECT = 0x02FA, META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324, META_POLYLINE = 0x0325, META_SCALEWINDOWEXT = 0x0410, META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416, META_ELLIPSE = 0x0418, META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F,
  META_TEXTOUT = 0x0521, META_POLYPOLYGON = 0x0538, META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D,
  META_CREATEREGION = 0x06FF, META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830,
  META_DIBBITBLT = 0x0940, META_EXTTEXTOUT = 0x0A32, META_DIBSTRETCHBLT = 0x0B41, META_SETDIBTODEV = 0x0D33,
  META_STRETCHDIB = 0x0F43
};

// Calls f(Function, Record) for each record from Offset up to the end record.
template <class F>
void ForEachRecord(const std::vector<uint8_t>& Data, size_t Pos, F&& Fn) {
  while (Pos < Data.size()) {
    if (Data.size() - Pos < 6) MetafileError("record past the end of the file");
    TMfReader Head(Data.data() + Pos, 6);
    uint64_t Bytes = uint64_t(Head.U32()) * 2;
    uint16_t Function = Head.U16();
    if (Bytes < 6 || Bytes > Data.size() - Pos) MetafileError("record past the end of the file");
    if (Function == META_EOF) return;
    TMfReader R(Data.data() + Pos, size_t(Bytes));
    R.Skip(6);
    if (!Fn(Function, R)) return;
    Pos += size_t(Bytes);
  }
}

}  // namespace kw
