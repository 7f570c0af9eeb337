// Windows metafiles: an optional 22-byte placeable header (key 0x9AC6CDD7, the picture's box in
// logical units and the units per inch), an 18-byte metafile header (type 1 or 2, header size 9
// words, the object table size), then records of a 32-bit size in 16-bit words, a 16-bit
// function number and parameters, the arguments of the call stored last to first. A zero
// function ends the file. The window (by default the placeable box) maps onto the target.
#include "platform/metafile/MetafileDC.h"
#include "platform/metafile/MetafileDib.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/metafile/MetafileReader.h"
#include "platform/metafile/WmfRecords.h"

namespace kw {

namespace {

// A region object: a chain link, type, object count, size, the number of scans, the longest scan
// and the bounds (14 words), then scans of a count of x values, top, bottom, the pairs of left
// and right, and the count again. Logical units.
QPainterPath ReadRegion(TMfReader& R) {
  R.Skip(10);
  uint16_t Scans = R.U16();
  R.Skip(2 + 8);
  QPainterPath Pa;
  Pa.setFillRule(Qt::WindingFill);
  for (uint16_t i = 0; i < Scans; ++i) {
    uint16_t Count = R.U16();
    double Top = R.I16(), Bottom = R.I16();
    R.NeedItems(Count / 2, 4);
    for (uint16_t k = 0; k < Count / 2; ++k) {
      double L = R.I16(), Rt = R.I16();
      Pa.addRect(QRectF(QPointF(L, Top), QPointF(Rt, Bottom)).normalized());
    }
    R.Skip(2);
  }
  return Pa;
}

class TWmfPlayer {
public:
  TWmfPlayer(QPainter& P, const TMetafileHeader& H, const QRectF& Target)
      : DC(P, QTransform(), Target, QPointF(1, 1), true) {
    DC.SetTableSize(H.Objects);
    DC.S.MapMode = MM_ANISOTROPIC;
    DC.S.WinOrg = QPointF(H.Bounds.X, H.Bounds.Y);
    DC.SetExtent(DC.S.WinExt, QPointF(H.Bounds.Width, H.Bounds.Height));
  }
  bool Play(uint16_t Function, TMfReader& R);

private:
  // A point stored as y, x (the arguments last to first).
  static QPointF YX(TMfReader& R) {
    double Y = R.I16();
    return QPointF(R.I16(), Y);
  }
  // A rectangle stored as bottom, right, top, left.
  static QRectF BRTL(TMfReader& R) {
    QPointF BR = YX(R);
    return QRectF(YX(R), BR);
  }
  static std::vector<QPointF> Points(TMfReader& R, uint32_t Count) {
    R.NeedItems(Count, 4);
    std::vector<QPointF> V;
    V.reserve(Count);
    for (uint32_t i = 0; i < Count; ++i) {
      double X = R.I16();
      V.emplace_back(X, R.I16());
    }
    return V;
  }
  void Create(TMfObject O) { DC.SetObject(DC.LowestFreeSlot(), std::move(O)); }
  void Text(TMfReader& R, bool Extended);
  void Blit(uint16_t Function, TMfReader& R);

  TMetafileDC DC;
};

void TWmfPlayer::Text(TMfReader& R, bool Extended) {
  QPointF Ref;
  uint32_t Count;
  uint16_t Options = 0;
  std::optional<QRectF> Box;
  if (Extended) {
    Ref = YX(R);
    Count = uint16_t(R.I16());
    Options = R.U16();
    if (Options & (ETO_OPAQUE | ETO_CLIPPED)) {
      double L = R.I16(), T = R.I16(), Rt = R.I16(), B = R.I16();
      Box = QRectF(QPointF(L, T), QPointF(Rt, B));
    }
  } else {
    Count = R.U16();
  }
  TMfReader Str = R.Sub(R.Pos(), Count);
  R.Skip((Count + 1) & ~1u);
  if (!Extended) Ref = YX(R);
  std::vector<double> Dx;
  if (Extended && R.Remaining() >= size_t(Count) * 2)
    for (uint32_t i = 0; i < Count; ++i) Dx.push_back(R.I16());
  DC.TextOut(Ref, DecodeAnsi(Str.Data(), Count), Dx, Options, Box);
}

void TWmfPlayer::Blit(uint16_t Function, TMfReader& R) {
  // Without a bitmap the record is one word longer than its parameter count says (a reserved
  // word) and blits the brush.
  bool HasBitmap = (Function != META_DIBBITBLT && Function != META_DIBSTRETCHBLT) ||
                   R.Size() != 6 + size_t(Function >> 8) * 2;
  uint32_t Rop = R.U32(), Usage = 0;
  if (Function == META_STRETCHDIB || Function == META_SETDIBTODEV) {
    if (Function == META_SETDIBTODEV) Rop = SRCCOPY, R.Seek(6);
    Usage = R.U16();
    if (Function == META_SETDIBTODEV) {
      uint16_t Scans = R.U16(), StartScan = R.U16();
      QPointF S0 = YX(R), Size = YX(R), D = YX(R);
      bool BottomUp = false;
      QImage Img = DecodePackedDib(R.Sub(R.Pos(), R.Remaining()), Usage, DC.S.Palette, &BottomUp);
      if (StartScan != 0 || Scans < Img.height()) return;  // a band of a larger bitmap: not drawn
      QRectF Src(S0, QSizeF(Size.x(), Size.y()));
      if (BottomUp) Src.moveTop(Img.height() - Src.top() - Src.height());
      DC.DrawImage(QRectF(D, QSizeF(Size.x(), Size.y())), Img, Src, Rop);
      return;
    }
  }
  QPointF SrcSize;
  if (Function != META_DIBBITBLT) SrcSize = YX(R);
  QPointF S0 = YX(R);
  if (!HasBitmap) R.Skip(2);
  QPointF DSize = YX(R), D = YX(R);
  if (Function == META_DIBBITBLT) SrcSize = DSize;
  QRectF Dest(D, QSizeF(DSize.x(), DSize.y())), Src(S0, QSizeF(SrcSize.x(), SrcSize.y()));
  if (!HasBitmap) {
    DC.PatBlt(Dest, Rop);
    return;
  }
  bool BottomUp = false;
  QImage Img = DecodePackedDib(R.Sub(R.Pos(), R.Remaining()), Usage, DC.S.Palette, &BottomUp);
  if (Function == META_STRETCHDIB && BottomUp) Src.moveTop(Img.height() - Src.top() - Src.height());
  DC.DrawImage(Dest, Img, Src, Rop);
}

bool TWmfPlayer::Play(uint16_t Function, TMfReader& R) {
  TMfState& S = DC.S;
  switch (Function) {
    case META_SAVEDC: DC.SaveDC(); break;
    case META_RESTOREDC: DC.RestoreDC(R.I16()); break;
    case META_SETBKCOLOR: S.BkColor = ColorRef(R.U32()); break;
    case META_SETTEXTCOLOR: S.TextColor = ColorRef(R.U32()); break;
    case META_SETBKMODE: S.BkMode = R.U16(); break;
    case META_SETMAPMODE: break;  // the window maps onto the target whatever the mode
    case META_SETROP2: S.Rop2 = R.U16(); break;
    case META_SETPOLYFILLMODE: S.PolyFillMode = R.U16(); break;
    case META_SETSTRETCHBLTMODE: S.StretchMode = R.U16(); break;
    case META_SETTEXTALIGN: S.TextAlign = R.U16(); break;
    case META_SETWINDOWORG: S.WinOrg = YX(R); break;
    case META_SETWINDOWEXT: DC.SetExtent(S.WinExt, YX(R)); break;
    case META_OFFSETWINDOWORG: S.WinOrg += YX(R); break;
    case META_SCALEWINDOWEXT: {
      double YD = R.I16(), YN = R.I16(), XD = R.I16(), XN = R.I16();
      DC.ScaleExtent(S.WinExt, XN, XD, YN, YD);
      break;
    }
    case META_LINETO: DC.LineTo(YX(R)); break;
    case META_MOVETO: DC.MoveTo(YX(R)); break;
    case META_EXCLUDECLIPRECT: DC.ExcludeClipRect(BRTL(R)); break;
    case META_INTERSECTCLIPRECT: DC.IntersectClipRect(BRTL(R)); break;
    case META_OFFSETCLIPRGN: DC.OffsetClip(YX(R)); break;
    case META_ARC: case META_PIE: case META_CHORD: {
      QPointF End = YX(R), Start = YX(R);
      DC.ArcShape(BRTL(R), Start, End,
                  Function == META_ARC ? TArcKind::Arc : Function == META_PIE ? TArcKind::Pie : TArcKind::Chord);
      break;
    }
    case META_ELLIPSE: DC.Ellipse(BRTL(R)); break;
    case META_RECTANGLE: DC.Rectangle(BRTL(R)); break;
    case META_ROUNDRECT: {
      QPointF Corner = YX(R);
      DC.RoundRect(BRTL(R), QSizeF(Corner.x(), Corner.y()));
      break;
    }
    case META_PATBLT: {
      uint32_t Rop = R.U32();
      QPointF Size = YX(R);
      DC.PatBlt(QRectF(YX(R), QSizeF(Size.x(), Size.y())), Rop);
      break;
    }
    case META_SETPIXEL: {
      QColor C = ColorRef(R.U32());
      DC.SetPixel(YX(R), C);
      break;
    }
    case META_POLYGON: DC.PolyPolygon({Points(R, R.U16())}); break;
    case META_POLYLINE: DC.PolyPolyline({Points(R, R.U16())}); break;
    case META_POLYPOLYGON: {
      uint16_t N = R.U16();
      R.NeedItems(N, 2);
      std::vector<uint16_t> Counts(N);
      for (uint16_t& C : Counts) C = R.U16();
      std::vector<std::vector<QPointF>> Polys;
      for (uint16_t C : Counts) Polys.push_back(Points(R, C));
      DC.PolyPolygon(Polys);
      break;
    }
    case META_TEXTOUT: Text(R, false); break;
    case META_EXTTEXTOUT: Text(R, true); break;
    case META_SELECTOBJECT: {
      // A region selected into the context becomes its clipping.
      uint16_t Index = R.U16();
      if (const QPainterPath* Rgn = DC.RegionObject(Index)) DC.SelectLogicalClip(*Rgn);
      else DC.SelectObject(Index);
      break;
    }
    case META_DELETEOBJECT: DC.DeleteObject(R.U16()); break;
    case META_CREATEPENINDIRECT: {
      TMfObject O;
      O.Kind = TMfObject::kPen;
      O.Pen.Style = R.U16();
      O.Pen.Width = std::abs(double(R.I16()));
      R.Skip(2);
      O.Pen.Color = ColorRef(R.U32());
      Create(std::move(O));
      break;
    }
    case META_CREATEBRUSHINDIRECT: {
      TMfObject O;
      O.Kind = TMfObject::kBrush;
      O.Brush.Style = R.U16();
      O.Brush.Color = ColorRef(R.U32());
      O.Brush.Hatch = R.U16();
      Create(std::move(O));
      break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
      TMfObject O;
      O.Kind = TMfObject::kBrush;
      O.Brush.Style = R.U16();
      uint16_t Usage = R.U16();
      if (O.Brush.Style == 5) O.Brush.Pattern = DecodePackedDib(R.Sub(R.Pos(), R.Remaining()), Usage, DC.S.Palette);
      O.Brush.Style = 5;
      O.Brush.Color = Qt::black;
      Create(std::move(O));
      break;
    }
    case META_CREATEFONTINDIRECT: {
      TMfObject O;
      O.Kind = TMfObject::kFont;
      O.Font = ReadLogFont(R, false);
      TMfFont& F = O.Font;
      size_t N = 0;
      while (N < 32 && N < R.Remaining() && R.Data()[R.Pos() + N]) ++N;
      F.Face = DecodeAnsi(R.Data() + R.Pos(), N);
      Create(std::move(O));
      break;
    }
    case META_CREATEREGION: {
      TMfObject O;
      O.Kind = TMfObject::kRegion;
      O.Region = ReadRegion(R);
      Create(std::move(O));
      break;
    }
    case META_SELECTCLIPREGION: {
      // Selecting anything but a region ends the clipping.
      if (const QPainterPath* Rgn = DC.RegionObject(R.U16())) DC.SelectLogicalClip(*Rgn);
      else DC.SelectClipRegion(std::nullopt, RGN_COPY);
      break;
    }
    case META_PAINTREGION: case META_INVERTREGION: {
      if (const QPainterPath* Rgn = DC.RegionObject(R.U16())) DC.FillLogicalRegion(*Rgn, S.Brush, Function == META_INVERTREGION);
      break;
    }
    case META_FRAMEREGION: {
      const QPainterPath* Rgn = DC.RegionObject(R.U16());
      TMfBrush Brush = DC.BrushAt(R.U16());
      double H = R.I16(), W = R.I16();
      if (Rgn) DC.FrameRegion(DC.Transform().map(*Rgn), QSizeF(W, H), Brush);
      break;
    }
    case META_FILLREGION: {
      const QPainterPath* Rgn = DC.RegionObject(R.U16());
      TMfBrush Brush = DC.BrushAt(R.U16());
      if (Rgn) DC.FillLogicalRegion(*Rgn, Brush);
      break;
    }
    case META_CREATEPALETTE: {
      TMfObject O;
      O.Kind = TMfObject::kPalette;
      O.Palette = ReadLogPalette(R);
      Create(std::move(O));
      break;
    }
    case META_SELECTPALETTE: DC.SelectPalette(R.U16()); break;
    case META_CREATEPATTERNBRUSH: {
      // Objects the player does not use still take their slot in the table.
      TMfObject O;
      O.Kind = TMfObject::kOther;
      Create(std::move(O));
      break;
    }
    case META_DIBBITBLT: case META_DIBSTRETCHBLT: case META_STRETCHDIB: case META_SETDIBTODEV: Blit(Function, R); break;
    default: break;  // escapes, palettes and the rest
  }
  return true;
}

}  // namespace

void PlayWmf(const std::vector<uint8_t>& Data, const TMetafileHeader& Header, QPainter& Painter, const QRectF& Target) {
  TWmfPlayer Player(Painter, Header, Target);
  TRecordGuard Guard;
  ForEachRecord(Data, Header.RecordsOffset,
                [&](uint16_t Fn, TMfReader& R) { return Guard.Play(true, [&] { return Player.Play(Fn, R); }); });
  Guard.Finish();
}

}  // namespace kw
