// Metafile headers, read without drawing anything (the record layouts: WmfPlayer.cpp and
// EmfPlayer.cpp). A WMF's size comes from its placeable box and units per inch, or for a plain file
// from its first window in the mapping mode of its first drawing record; an EMF's from its frame
// in 0.01 mm.
#include "platform/metafile/MetafileHeader.h"

#include <algorithm>
#include <cstdlib>

#include "platform/metafile/MetafileReader.h"
#include "platform/metafile/WmfRecords.h"

namespace kw {

int64_t MulDiv64(int64_t A, int64_t B, int64_t C) {
  if (C == 0) return -1;
  int64_t N = A * B;
  bool Negative = (N < 0) != (C < 0);
  int64_t Q = (std::abs(N) + std::abs(C) / 2) / std::abs(C);
  return Negative ? -Q : Q;
}

TMetafileHeader ReadMetafileHeader(const std::vector<uint8_t>& Data) {
  TMfReader R(Data.data(), Data.size());
  if (Data.size() >= 44 && R.U32() == 1) {
    R.Seek(40);
    if (R.U32() == 0x464D4520) return ReadEmfHeader(Data);
  }
  if (Data.size() < 18) MetafileError("file too short");
  return ReadWmfHeader(Data);
}

namespace {

// A point stored as y, x (the arguments last to first).
struct TXY {
  int X = 0, Y = 0;
};
TXY ReadYX(TMfReader& R) {
  const int Y = R.I16();
  return {R.I16(), Y};
}

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

// Records that put something on the picture.
bool IsDrawing(uint16_t Fn) {
  switch (Fn) {
    case META_LINETO: case META_POLYGON: case META_POLYLINE: case META_POLYPOLYGON: case META_ELLIPSE:
    case META_RECTANGLE: case META_ROUNDRECT: case META_ARC: case META_PIE: case META_CHORD: case META_PATBLT:
    case META_SETPIXEL: case META_TEXTOUT: case META_EXTTEXTOUT: case META_DIBBITBLT: case META_DIBSTRETCHBLT:
    case META_SETDIBTODEV: case META_STRETCHDIB:
      return true;
    default: return false;
  }
}

// Units per inch of a plain file's mapping mode (a placeable header states its own).
int UnitsPerInch(int MapMode) {
  switch (MapMode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: case MM_ISOTROPIC: case MM_ANISOTROPIC: return 1440;
    default: return 96;
  }
}

}  // namespace

TMetafileHeader ReadWmfHeader(const std::vector<uint8_t>& Data) {
  TMfReader R(Data.data(), Data.size());
  TMetafileHeader H;
  int64_t Inch = 0;
  if (R.U32() == kPlaceableKey) {
    R.Skip(2);
    int64_t L = R.I16(), T = R.I16(), Rt = R.I16(), B = R.I16();
    Inch = R.U16();
    R.Skip(6);
    if (Inch == 0) MetafileError("zero units per inch");
    // The box's corners in either order.
    H.Bounds = {double(std::min(L, Rt)), double(std::min(T, B)), double(std::abs(Rt - L)), double(std::abs(B - T))};
  } else {
    R.Seek(0);
  }
  size_t Start = R.Pos();
  uint16_t Type = R.U16(), HeaderWords = R.U16();
  if ((Type != 1 && Type != 2) || HeaderWords != 9) MetafileError("no WMF header");
  R.Skip(6);
  H.Objects = R.U16();
  R.Skip(6);
  H.RecordsOffset = Start + 18;
  if (!Inch) {
    // A plain file: its first window is the picture, in units of the mapping mode in force when
    // the drawing starts (writers set the mode before or after the window). In the free modes
    // the viewport, if the file sets one, gives the size in device pixels.
    int MapMode = MM_TEXT;
    TXY Org, Ext, Viewport;
    bool HaveExt = false;
    ForEachRecord(Data, H.RecordsOffset, [&](uint16_t Fn, TMfReader& Rec) {
      if (Fn == META_SETMAPMODE) MapMode = Rec.I16();
      else if (Fn == META_SETWINDOWORG && !HaveExt) Org = ReadYX(Rec);
      else if (Fn == META_SETWINDOWEXT && !HaveExt) {
        Ext = ReadYX(Rec);
        HaveExt = Ext.X != 0 && Ext.Y != 0;
      } else if (Fn == META_SETVIEWPORTEXT && Viewport.X == 0 && Viewport.Y == 0) {
        Viewport = ReadYX(Rec);
      } else if (IsDrawing(Fn)) {
        return !HaveExt;
      }
      return true;
    });
    if (Ext.X == 0 || Ext.Y == 0) MetafileError("plain WMF without a window extent");
    H.Bounds = {double(Org.X), double(Org.Y), double(Ext.X), double(Ext.Y)};
    Inch = UnitsPerInch(MapMode);
    if ((MapMode == MM_ISOTROPIC || MapMode == MM_ANISOTROPIC) && Viewport.X != 0 && Viewport.Y != 0) {
      H.Width = std::abs(Viewport.X);
      H.Height = std::abs(Viewport.Y);
      return H;
    }
  }
  H.Width = int(MulDiv64(int64_t(std::abs(H.Bounds.Width)), 96, Inch));
  H.Height = int(MulDiv64(int64_t(std::abs(H.Bounds.Height)), 96, Inch));
  return H;
}

namespace {

void RefuseEmfPlusOnly(const std::vector<uint8_t>& Data, size_t Pos) {
  // The EMF+ header travels in the comment right after the EMF header.
  if (Data.size() - Pos < 28) return;
  TMfReader R(Data.data() + Pos, Data.size() - Pos);
  const uint32_t Type = R.U32(), Size = R.U32();
  R.Skip(4);  // comment data size
  if (Type != 70 || Size < 28 || R.U32() != 0x2B464D45) return;
  const uint16_t PlusType = R.U16(), Flags = R.U16();
  if (PlusType == 0x4001 && !(Flags & 1)) MetafileError("EMF+ records without EMF fallback are not supported");
}

}  // namespace

TMetafileHeader ReadEmfHeader(const std::vector<uint8_t>& Data) {
  TMfReader R(Data.data(), Data.size());
  if (R.U32() != 1) MetafileError("no EMF header");
  uint32_t Size = R.U32();
  if (Size < 88 || Size > Data.size()) MetafileError("bad EMF header size");
  R.Skip(16);  // bounds in device pixels
  int64_t L = R.I32(), T = R.I32(), Rt = R.I32(), B = R.I32();
  if (R.U32() != 0x464D4520) MetafileError("no EMF signature");
  R.Skip(12);  // version, file size, record count
  uint32_t Handles = R.U16();
  R.Skip(14);  // reserved, description, palette entries
  double DevW = R.I32(), DevH = R.I32(), MmW = R.I32(), MmH = R.I32();
  if (!(DevW > 0 && DevH > 0 && MmW > 0 && MmH > 0)) MetafileError("bad reference device");
  if (Rt < L || B < T) MetafileError("bad picture frame");
  RefuseEmfPlusOnly(Data, Size);
  TMetafileHeader H;
  H.Enhanced = true;
  H.Width = int(std::min<int64_t>(MulDiv64(Rt - L, 96, 2540), INT32_MAX));
  H.Height = int(std::min<int64_t>(MulDiv64(B - T, 96, 2540), INT32_MAX));
  H.Objects = std::max<uint32_t>(Handles, 1);
  H.DevicePerMmX = DevW / MmW;
  H.DevicePerMmY = DevH / MmH;
  H.FrameDevice = {L / 100.0 * H.DevicePerMmX, T / 100.0 * H.DevicePerMmY, (Rt - L) / 100.0 * H.DevicePerMmX,
                   (B - T) / 100.0 * H.DevicePerMmY};
  return H;
}

}  // namespace kw
