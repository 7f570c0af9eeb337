// Enhanced metafiles: a header record (type 1) with the picture frame in 0.01 mm and the
// reference device's size in pixels and millimetres, then records of a 32-bit type and a 32-bit
// size (header included) up to EMR_EOF. Coordinates are logical units of the recording context;
// the frame, converted to reference-device pixels, maps onto the target rectangle. EMF+ records
// travel in comments (identifier "EMF+") and are skipped: dual files draw through their EMF
// records. A file whose EMF+ header (the first EMF+ record, type 0x4001) lacks the dual flag
// has no EMF drawing at all and is refused rather than drawn blank.
#include <bit>
#include <cmath>

#include "platform/metafile/MetafileDC.h"
#include "platform/metafile/MetafileDib.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/metafile/MetafileReader.h"

namespace kw {

namespace {

// Values count up by one from the last explicit number, so EMR_SETPIXELV is 15 and EMR_SETMAPMODE
// restarts at 17. The explicit values mark gaps in the numbering; a name inserted without one
// shifts the names after it up to the next explicit value.
enum : uint32_t {
  EMR_HEADER = 1, EMR_POLYBEZIER, EMR_POLYGON, EMR_POLYLINE, EMR_POLYBEZIERTO, EMR_POLYLINETO, EMR_POLYPOLYLINE,
  EMR_POLYPOLYGON, EMR_SETWINDOWEXTEX, EMR_SETWINDOWORGEX, EMR_SETVIEWPORTEXTEX, EMR_SETVIEWPORTORGEX,
  EMR_EOF = 14, EMR_SETPIXELV, EMR_SETMAPMODE = 17, EMR_SETBKMODE, EMR_SETPOLYFILLMODE, EMR_SETROP2,
  EMR_SETSTRETCHBLTMODE, EMR_SETTEXTALIGN, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR, EMR_OFFSETCLIPRGN,
  EMR_MOVETOEX, EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT, EMR_SCALEVIEWPORTEXTEX, EMR_SCALEWINDOWEXTEX,
  EMR_SAVEDC, EMR_RESTOREDC, EMR_SETWORLDTRANSFORM, EMR_MODIFYWORLDTRANSFORM, EMR_SELECTOBJECT, EMR_CREATEPEN,
  EMR_CREATEBRUSHINDIRECT, EMR_DELETEOBJECT, EMR_ANGLEARC, EMR_ELLIPSE, EMR_RECTANGLE, EMR_ROUNDRECT, EMR_ARC,
  EMR_CHORD, EMR_PIE, EMR_SELECTPALETTE, EMR_CREATEPALETTE, EMR_LINETO = 54, EMR_ARCTO, EMR_POLYDRAW, EMR_SETARCDIRECTION, EMR_SETMITERLIMIT,
  EMR_BEGINPATH, EMR_ENDPATH, EMR_CLOSEFIGURE, EMR_FILLPATH, EMR_STROKEANDFILLPATH, EMR_STROKEPATH,
  EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH, EMR_FILLRGN = 71, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN,
  EMR_BITBLT, EMR_STRETCHBLT, EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS, EMR_EXTCREATEFONTINDIRECTW,
  EMR_EXTTEXTOUTA, EMR_EXTTEXTOUTW, EMR_POLYBEZIER16, EMR_POLYGON16, EMR_POLYLINE16, EMR_POLYBEZIERTO16,
  EMR_POLYLINETO16, EMR_POLYPOLYLINE16, EMR_POLYPOLYGON16, EMR_POLYDRAW16, EMR_CREATEMONOBRUSH,
  EMR_CREATEDIBPATTERNBRUSHPT, EMR_EXTCREATEPEN
};

// Region data: a 32-byte header (size, type, count, size of the rectangles, bounds), then the
// rectangles.
QPainterPath ReadRegion(TMfReader R) {
  R.Skip(8);
  uint32_t Count = R.U32();
  R.Skip(4);
  auto Rect = [&] {
    // The initialisers of one declaration run from left to right, which keeps the four reads in
    // file order. Reads placed directly in the argument list of a constructor call would have no
    // fixed order.
    int64_t L = R.I32(), T = R.I32(), Rt = R.I32(), B = R.I32();
    return QRectF(QPointF(double(L), double(T)), QPointF(double(Rt), double(B))).normalized();
  };
  Rect();  // bounds
  // Each rectangle takes four 32-bit edges, 16 bytes. The count comes from the file, so it is
  // checked against the data before the loop relies on it.
  R.NeedItems(Count, 16);
  QPainterPath Pa;
  Pa.setFillRule(Qt::WindingFill);  // overlapping rectangles add up
  for (uint32_t i = 0; i < Count; ++i) Pa.addRect(Rect());
  return Pa;
}

// Translates EMF records, one at a time, into calls on a TMetafileDC. What a record leaves behind
// for later ones (objects, transforms, position, open path, clip) lives in that context, so
// records must be played in file order.
class TEmfPlayer {
public:
  // The playback transform moves the frame's corner to the origin, scales the frame to the
  // target's size and moves it to the target's corner. With a 400 x 200 frame at (100, 50) and a
  // 200 x 100 target at (10, 10), device point (300, 150) becomes (200, 100), then (100, 50), then
  // (110, 60). The frame's sides are divisors here, and PlayEmf returns early unless both are
  // positive.
  TEmfPlayer(QPainter& P, const TMetafileHeader& H, const QRectF& Target)
      : DC(P,
           QTransform::fromTranslate(-H.FrameDevice.X, -H.FrameDevice.Y) *
               QTransform::fromScale(Target.width() / H.FrameDevice.Width, Target.height() / H.FrameDevice.Height) *
               QTransform::fromTranslate(Target.x(), Target.y()),
           Target, QPointF(H.DevicePerMmX, H.DevicePerMmY), false) {
    // Creation records name their own slot, and SetObject refuses an index beyond this size, so
    // for an EMF the header's count fixes the table.
    DC.SetTableSize(H.Objects);
  }

  // Plays one record (R spans the whole record; offsets inside it count from its start).
  bool Play(uint32_t Type, TMfReader R);

private:
  // X is read into a variable first because two reads as arguments of one call could run in either
  // order and swap the coordinates.
  static QPointF Point(TMfReader& R) {
    double X = R.I32();
    return QPointF(X, R.I32());
  }
  // Corners are kept as the file gives them, so width or height may be negative; the shape and
  // clipping methods of the context normalise the rectangle themselves.
  static QRectF Rect(TMfReader& R) {
    QPointF A = Point(R);
    return QRectF(A, Point(R));
  }
  static std::vector<QPointF> Points(TMfReader& R, uint32_t Count, bool Small) {
    // A point is two 16-bit or two 32-bit numbers. The check stands before reserve, so that memory
    // is not sized by an unchecked count.
    R.NeedItems(Count, Small ? 4 : 8);
    std::vector<QPointF> V;
    V.reserve(Count);
    for (uint32_t i = 0; i < Count; ++i) {
      double X = Small ? R.I16() : R.I32();
      V.emplace_back(X, Small ? R.I16() : R.I32());
    }
    return V;
  }
  static std::vector<QPointF> Poly(TMfReader& R, bool Small) {
    R.Skip(16);
    // The count is an argument, so it is read before the body of Points starts and the reader then
    // stands at the first point.
    return Points(R, R.U32(), Small);
  }
  // After the bounds come the number of polygons, the total number of points, one count per
  // polygon and then the points of all polygons in one run, which is cut up by the counts.
  static std::vector<std::vector<QPointF>> PolyPoly(TMfReader& R, bool Small) {
    R.Skip(16);
    uint32_t N = R.U32(), Total = R.U32();
    R.NeedItems(N, 4);
    std::vector<uint32_t> Counts(N);
    // Summed in 64 bits: two counts of 0x80000000 would add up to 0 in 32 bits and pass the
    // comparison with Total.
    uint64_t Sum = 0;
    for (uint32_t& C : Counts) Sum += C = R.U32();
    if (Sum > Total) MetafileError("polygon counts larger than their record");
    std::vector<QPointF> All = Points(R, Total, Small);
    std::vector<std::vector<QPointF>> Out(N);
    auto At = All.begin();
    // At must advance before i does, as the step needs the count of the polygon just copied.
    // Counts of 3 and 4 take points 0 to 2 and 3 to 6. Points beyond the sum of the counts are
    // left unused.
    for (uint32_t i = 0; i < N; At += Counts[i], ++i) Out[i].assign(At, At + Counts[i]);
    return Out;
  }
  // The six floats have the order of QTransform's constructor: the 2 x 2 part row by row, then the
  // translation. An infinite or NaN element yields no matrix, so that it cannot spread into the
  // world transform.
  static std::optional<QTransform> Xform(TMfReader& R) {
    double M[6];
    for (double& V : M) {
      V = R.F32();
      if (!std::isfinite(V)) return std::nullopt;
    }
    return QTransform(M[0], M[1], M[2], M[3], M[4], M[5]);
  }
  void Text(TMfReader& R, bool Wide);
  void Blit(uint32_t Type, TMfReader& R);
  void CreateDibBrush(TMfReader& R);

  TMetafileDC DC;
};

// String and spacing array are found by offsets from the start of the record, so both are cut out
// of R with Sub and do not depend on where the reader stands.
void TEmfPlayer::Text(TMfReader& R, bool Wide) {
  R.Skip(16 + 12);  // bounds, graphics mode, scales
  QPointF Ref = Point(R);
  uint32_t Count = R.U32(), OffString = R.U32(), Options = R.U32();
  QRectF Box = Rect(R);
  uint32_t OffDx = R.U32();
  // The length is computed in 64 bits; a Count of 0x80000000 wide characters would otherwise wrap
  // to zero bytes.
  TMfReader Str = R.Sub(OffString, uint64_t(Count) * (Wide ? 2 : 1));
  QString S;
  if (Wide) {
    S.resize(qsizetype(Count));
    for (uint32_t i = 0; i < Count; ++i) S[qsizetype(i)] = QChar(char16_t(Str.U16()));
  } else {
    S = DecodeAnsi(Str.Data(), Count);
  }
  std::vector<double> Dx;
  if (OffDx && Count) {
    // With ETO_PDY each character has a pair of distances, horizontal and vertical. Only the
    // horizontal one is kept, the other is stepped over, so Dx has one entry per character either
    // way.
    uint64_t Step = (Options & ETO_PDY) ? 2 : 1;
    TMfReader D = R.Sub(OffDx, uint64_t(Count) * 4 * Step);
    for (uint32_t i = 0; i < Count; ++i) {
      Dx.push_back(D.I32());
      if (Step == 2) D.Skip(4);
    }
  }
  // The rectangle is in the record regardless, but it counts only if the text is to be clipped to
  // it or drawn on a filled background.
  std::optional<QRectF> Clip;
  if (Options & (ETO_OPAQUE | ETO_CLIPPED)) Clip = Box;
  DC.TextOut(Ref, S, Dx, int(Options), Clip);
}

// Handles four record layouts that differ in field order, then joins them in one DrawImage call.
// Bitmap header and pixels are located by offsets from the start of the record.
void TEmfPlayer::Blit(uint32_t Type, TMfReader& R) {
  R.Skip(16);
  QRectF Dest, Src;
  // SRCCOPY stays in force for EMR_SETDIBITSTODEVICE, whose branch reads no raster operation.
  uint32_t Rop = SRCCOPY, Usage, OffBmi, CbBmi, OffBits, CbBits;
  bool FromBottom = false;
  if (Type == EMR_STRETCHDIBITS || Type == EMR_SETDIBITSTODEVICE) {
    QPointF D = Point(R);
    QPointF S0 = Point(R), S1 = Point(R);
    OffBmi = R.U32(), CbBmi = R.U32(), OffBits = R.U32(), CbBits = R.U32(), Usage = R.U32();
    if (Type == EMR_STRETCHDIBITS) {
      Rop = R.U32();
      QPointF Size = Point(R);
      Dest = QRectF(D, QSizeF(Size.x(), Size.y()));
    } else {
      if (R.U32() != 0) return;  // a band of a larger bitmap: not drawn
      // This record has no destination size; the bitmap is drawn unscaled in logical units, so the
      // source size serves for both.
      Dest = QRectF(D, QSizeF(S1.x(), S1.y()));
    }
    Src = QRectF(S0, QSizeF(S1.x(), S1.y()));
    FromBottom = true;
  } else {  // BITBLT, STRETCHBLT
    QPointF D = Point(R), DSize = Point(R);
    Dest = QRectF(D, QSizeF(DSize.x(), DSize.y()));
    Rop = R.U32();
    QPointF S0 = Point(R);
    R.Skip(24 + 4);  // source transform, background colour
    Usage = R.U32(), OffBmi = R.U32(), CbBmi = R.U32(), OffBits = R.U32(), CbBits = R.U32();
    // EMR_BITBLT does not scale and stores no source size; only EMR_STRETCHBLT has the extra pair
    // at its end.
    QPointF SSize = DSize;
    if (Type == EMR_STRETCHBLT) SSize = Point(R);
    Src = QRectF(S0, QSizeF(SSize.x(), SSize.y()));
    // Without bitmap information there is no source to copy, so the operation works with the
    // current brush and the destination alone. Leaving here also keeps DecodeDib from being called
    // on an empty header.
    if (CbBmi == 0) {
      DC.PatBlt(Dest, Rop);
      return;
    }
  }
  bool BottomUp = false;
  QImage Img = DecodeDib(R.Sub(OffBmi, CbBmi), R.Sub(OffBits, CbBits), Usage, DC.S.Palette, &BottomUp);
  // The source rectangle of the two DIB records counts rows from the bottom of a bottom-up bitmap,
  // while QImage counts from the top. In an image 100 rows high, a source top of 10 and height of
  // 30 gives 100 - 10 - 30 = 60.
  if (FromBottom && BottomUp) Src.moveTop(Img.height() - Src.top() - Src.height());
  DC.DrawImage(Dest, Img, Src, Rop);
}

void TEmfPlayer::CreateDibBrush(TMfReader& R) {
  uint32_t Index = R.U32(), Usage = R.U32(), OffBmi = R.U32(), CbBmi = R.U32(), OffBits = R.U32(), CbBits = R.U32();
  TMfObject O;
  O.Kind = TMfObject::kBrush;
  // MakeBrush uses the pattern image for this style and falls back to the brush colour when the
  // image is null.
  O.Brush.Style = 5;
  O.Brush.Pattern = DecodeDib(R.Sub(OffBmi, CbBmi), R.Sub(OffBits, CbBits), Usage, DC.S.Palette);
  DC.SetObject(Index, std::move(O));
}

// Returns false for EMR_EOF alone, which ends the loop in PlayEmf. R is a copy over one record, so
// a handler may leave fields unread without disturbing the next record. Types without a case have
// no effect.
bool TEmfPlayer::Play(uint32_t Type, TMfReader R) {
  R.Skip(8);
  TMfState& S = DC.S;
  switch (Type) {
    case EMR_EOF: return false;
    case EMR_POLYBEZIER: case EMR_POLYBEZIER16: DC.PolyBezier(Poly(R, Type == EMR_POLYBEZIER16)); break;
    case EMR_POLYGON: case EMR_POLYGON16: DC.PolyPolygon({Poly(R, Type == EMR_POLYGON16)}); break;
    case EMR_POLYLINE: case EMR_POLYLINE16: DC.PolyPolyline({Poly(R, Type == EMR_POLYLINE16)}); break;
    case EMR_POLYBEZIERTO: case EMR_POLYBEZIERTO16: DC.PolyBezierTo(Poly(R, Type == EMR_POLYBEZIERTO16)); break;
    case EMR_POLYLINETO: case EMR_POLYLINETO16: DC.PolylineTo(Poly(R, Type == EMR_POLYLINETO16)); break;
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYLINE16: DC.PolyPolyline(PolyPoly(R, Type == EMR_POLYPOLYLINE16)); break;
    case EMR_POLYPOLYGON: case EMR_POLYPOLYGON16: DC.PolyPolygon(PolyPoly(R, Type == EMR_POLYPOLYGON16)); break;
    case EMR_POLYDRAW: case EMR_POLYDRAW16: {
      std::vector<QPointF> Pts = Poly(R, Type == EMR_POLYDRAW16);
      // One type byte per point follows the point array, so the reader's position after Poly is
      // where the types begin.
      R.NeedItems(Pts.size(), 1);
      std::vector<uint8_t> Types(R.Data() + R.Pos(), R.Data() + R.Pos() + Pts.size());
      DC.PolyDraw(Pts, Types);
      break;
    }
    case EMR_SETWINDOWEXTEX: { QPointF E = Point(R); DC.SetExtent(S.WinExt, E); break; }
    case EMR_SETWINDOWORGEX: S.WinOrg = Point(R); break;
    case EMR_SETVIEWPORTEXTEX: { QPointF E = Point(R); DC.SetExtent(S.VpExt, E); break; }
    case EMR_SETVIEWPORTORGEX: S.VpOrg = Point(R); break;
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: {
      double XN = R.I32(), XD = R.I32(), YN = R.I32(), YD = R.I32();
      DC.ScaleExtent(Type == EMR_SCALEVIEWPORTEXTEX ? S.VpExt : S.WinExt, XN, XD, YN, YD);
      break;
    }
    case EMR_SETPIXELV: { QPointF Pt = Point(R); DC.SetPixel(Pt, ColorRef(R.U32())); break; }
    case EMR_SETMAPMODE: DC.SetMapMode(R.I32()); break;
    case EMR_SETBKMODE: S.BkMode = R.I32(); break;
    case EMR_SETPOLYFILLMODE: S.PolyFillMode = R.I32(); break;
    case EMR_SETROP2: S.Rop2 = R.I32(); break;
    case EMR_SETSTRETCHBLTMODE: S.StretchMode = R.I32(); break;
    case EMR_SETTEXTALIGN: S.TextAlign = R.I32(); break;
    case EMR_SETTEXTCOLOR: S.TextColor = ColorRef(R.U32()); break;
    case EMR_SETBKCOLOR: S.BkColor = ColorRef(R.U32()); break;
    case EMR_SETARCDIRECTION: S.ArcClockwise = R.U32() == 2; break;
    case EMR_SETMITERLIMIT: {
      // Written as an integer by most programs, as a float by some.
      uint32_t V = R.U32();
      // An integer 10 is below 0x10000 and is taken as it stands; the float 10.0 has the bits
      // 0x41200000 and is reinterpreted. Values outside the range, NaN included, leave the
      // previous limit in force.
      double L = V < 0x10000 ? double(V) : double(std::bit_cast<float>(V));
      if (L >= 1 && L < 1e4) S.MiterLimit = L;
      break;
    }
    case EMR_OFFSETCLIPRGN: DC.OffsetClip(Point(R)); break;
    case EMR_MOVETOEX: DC.MoveTo(Point(R)); break;
    case EMR_LINETO: DC.LineTo(Point(R)); break;
    case EMR_EXCLUDECLIPRECT: DC.ExcludeClipRect(Rect(R)); break;
    case EMR_INTERSECTCLIPRECT: DC.IntersectClipRect(Rect(R)); break;
    case EMR_SAVEDC: DC.SaveDC(); break;
    case EMR_RESTOREDC: DC.RestoreDC(R.I32()); break;
    case EMR_SETWORLDTRANSFORM: if (auto X = Xform(R)) S.World = *X; break;
    case EMR_MODIFYWORLDTRANSFORM: {
      std::optional<QTransform> X = Xform(R);
      uint32_t Mode = R.U32();
      // Mode 1 resets and ignores the matrix; 2 applies it before the present world transform, 3
      // after it, and 4 replaces it. With a world scale of 2 and a shift of 10, x = 1 becomes 22
      // in mode 2 and 12 in mode 3.
      if (Mode == 1) S.World = QTransform();
      else if (X && Mode == 2) S.World = *X * S.World;
      else if (X && Mode == 3) S.World = S.World * *X;
      else if (X && Mode == 4) S.World = *X;
      break;
    }
    case EMR_SELECTOBJECT: DC.SelectObject(R.U32()); break;
    case EMR_DELETEOBJECT: DC.DeleteObject(R.U32()); break;
    case EMR_CREATEPEN: {
      uint32_t Index = R.U32();
      TMfObject O;
      O.Kind = TMfObject::kPen;
      O.Pen.Style = R.U32();
      // The width is stored as a point of which only x matters, so the y half is skipped next.
      O.Pen.Width = std::abs(double(R.I32()));
      R.Skip(4);
      O.Pen.Color = ColorRef(R.U32());
      DC.SetObject(Index, std::move(O));
      break;
    }
    case EMR_EXTCREATEPEN: {
      uint32_t Index = R.U32();
      R.Skip(16);  // pattern bitmap of the pen's brush
      TMfObject O;
      O.Kind = TMfObject::kPen;
      O.Pen.Style = R.U32();
      uint32_t Width = R.U32(), BrushStyle = R.U32();
      O.Pen.Color = ColorRef(R.U32());
      R.Skip(4);
      uint32_t Entries = R.U32();
      R.NeedItems(Entries, 4);
      // At most 16 dash lengths are kept, though the check above covers the full count the record
      // states.
      for (uint32_t i = 0; i < Entries && i < 16; ++i) O.Pen.Dashes.push_back(R.U32());
      // Cosmetic pens are one pixel wide whatever the width field says.
      O.Pen.Width = (O.Pen.Style & 0x10000) ? double(Width) : 0.0;
      // A hollow brush means the pen draws nothing. Only the low four bits change to the null
      // style, so 0x10001 becomes 0x10005 and MakePen returns no pen.
      if (BrushStyle == 1) O.Pen.Style = (O.Pen.Style & ~0xFu) | 5;
      DC.SetObject(Index, std::move(O));
      break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
      uint32_t Index = R.U32();
      TMfObject O;
      O.Kind = TMfObject::kBrush;
      O.Brush.Style = R.U32();
      O.Brush.Color = ColorRef(R.U32());
      O.Brush.Hatch = R.U32();
      DC.SetObject(Index, std::move(O));
      break;
    }
    case EMR_CREATEPALETTE: {
      uint32_t Index = R.U32();
      TMfObject O;
      O.Kind = TMfObject::kPalette;
      O.Palette = ReadLogPalette(R);
      DC.SetObject(Index, std::move(O));
      break;
    }
    case EMR_SELECTPALETTE: DC.SelectPalette(R.U32()); break;
    case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: CreateDibBrush(R); break;
    case EMR_EXTCREATEFONTINDIRECTW: {
      uint32_t Index = R.U32();
      TMfObject O;
      O.Kind = TMfObject::kFont;
      O.Font = ReadLogFont(R, true);
      TMfFont& F = O.Font;
      // The face name follows the fields read by ReadLogFont: up to 32 UTF-16 units, ended by a
      // zero, by the limit or by the end of a short record. F refers into O, so the name must be
      // complete before O is moved away.
      for (int i = 0; i < 32 && R.Remaining() >= 2; ++i) {
        char16_t C = R.U16();
        if (!C) break;
        F.Face.append(QChar(C));
      }
      DC.SetObject(Index, std::move(O));
      break;
    }
    case EMR_ANGLEARC: {
      QPointF C = Point(R);
      double Radius = R.U32(), Start = R.F32(), Sweep = R.F32();
      DC.AngleArc(C, Radius, Start, Sweep);
      break;
    }
    case EMR_ELLIPSE: DC.Ellipse(Rect(R)); break;
    case EMR_RECTANGLE: DC.Rectangle(Rect(R)); break;
    case EMR_ROUNDRECT: {
      QRectF Box = Rect(R);
      QPointF C = Point(R);
      DC.RoundRect(Box, QSizeF(C.x(), C.y()));
      break;
    }
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: {
      QRectF Box = Rect(R);
      QPointF A = Point(R), B = Point(R);
      DC.ArcShape(Box, A, B,
                  Type == EMR_ARC ? TArcKind::Arc : Type == EMR_CHORD ? TArcKind::Chord
                                                  : Type == EMR_PIE   ? TArcKind::Pie : TArcKind::ArcTo);
      break;
    }
    case EMR_BEGINPATH: DC.BeginPath(); break;
    case EMR_ENDPATH: DC.EndPath(); break;
    case EMR_CLOSEFIGURE: DC.CloseFigure(); break;
    case EMR_FILLPATH: DC.FillPath(); break;
    case EMR_STROKEANDFILLPATH: DC.StrokeAndFillPath(); break;
    case EMR_STROKEPATH: DC.StrokePath(); break;
    case EMR_ABORTPATH: DC.AbortPath(); break;
    case EMR_SELECTCLIPPATH: DC.SelectClipPath(R.I32()); break;
    case EMR_EXTSELECTCLIPRGN: {
      uint32_t Bytes = R.U32();
      int Mode = R.I32();
      // No region data means no region: with RGN_COPY this removes the clip, and other modes
      // change nothing.
      if (Bytes == 0) DC.SelectClipRegion(std::nullopt, Mode);
      else DC.SelectClipRegion(ReadRegion(R.Sub(R.Pos(), Bytes)), Mode);
      break;
    }
    case EMR_FILLRGN: case EMR_PAINTRGN: {
      R.Skip(16);
      uint32_t Bytes = R.U32();
      // Only EMR_FILLRGN carries a brush index, and it lies before the region data. It has to be
      // read here so that R.Pos() below points at the region.
      TMfBrush Brush = Type == EMR_FILLRGN ? DC.BrushAt(R.U32()) : S.Brush;
      DC.FillRegion(ReadRegion(R.Sub(R.Pos(), Bytes)), Brush);
      break;
    }
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_STRETCHDIBITS: case EMR_SETDIBITSTODEVICE: Blit(Type, R); break;
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: Text(R, Type == EMR_EXTTEXTOUTW); break;
    default: break;  // comments (EMF+ included), palettes and the rest
  }
  return true;
}

}  // namespace

// Walks the records from the header on, gives each to the player as its own reader and stops at
// EMR_EOF or at the end of the data. Guard.Finish is reached in both cases.
void PlayEmf(const std::vector<uint8_t>& Data, const TMetafileHeader& Header, QPainter& Painter, const QRectF& Target) {
  // Written as a negated test so that NaN is turned away along with zero and negative sizes.
  if (!(Header.FrameDevice.Width > 0 && Header.FrameDevice.Height > 0)) return;
  TEmfPlayer Player(Painter, Header, Target);
  TRecordGuard Guard;
  size_t Pos = 0;
  while (Pos < Data.size()) {
    if (Data.size() - Pos < 8) MetafileError("record past the end of the file");
    TMfReader Head(Data.data() + Pos, 8);
    uint32_t Type = Head.U32(), Size = Head.U32();
    // A size below 8 could not hold the record's own header, and a size of 0 would keep the loop
    // in place forever. Comparing with the bytes left, instead of adding Size to Pos, cannot
    // overflow.
    if (Size < 8 || Size > Data.size() - Pos) MetafileError("record past the end of the file");
    const bool Counts = Type != EMR_HEADER && Type != EMR_EOF;
    if (!Guard.Play(Counts, [&] { return Player.Play(Type, TMfReader(Data.data() + Pos, Size)); })) break;
    Pos += Size;
  }
  Guard.Finish();
}

}  // namespace kw
