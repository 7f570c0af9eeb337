/*
 * Carries out metafile drawing calls, given in logical units, with a QPainter on a target
 * rectangle. Selected objects and settings are copied into the state S, which SaveDC and RestoreDC
 * copy as a whole. Transform joins world, window and playback mappings. Outlines mostly end in
 * Shape, which paints them or, after BeginPath, adds them in device coordinates to FPath for a
 * later fill, stroke or clip. The clip is a pixel region in S; painting code calls ApplyClip
 * first, as that also resets the painter's transform.
 */
#include "platform/metafile/MetafileDC.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/metafile/MetafileReader.h"

namespace kw {

namespace {

// The font a context starts with (and the stock fonts).
TMfFont DefaultFont() {
  TMfFont F;
  F.Face = QStringLiteral("Arial");
  // By the LOGFONT convention a negative height gives the character height, without the internal
  // leading a positive cell height includes.
  F.Height = -12;
  return F;
}

// Stock objects (the index of a selection with the top bit set).
TMfObject StockObject(uint32_t Index) {
  // For an index without a case the object keeps its default kind, and SelectObject then leaves
  // the state alone.
  TMfObject O;
  auto Brush = [&](uint32_t Style, QColor C) {
    O.Kind = TMfObject::kBrush;
    O.Brush.Style = Style;
    O.Brush.Color = C;
  };
  auto Pen = [&](uint32_t Style, QColor C) {
    O.Kind = TMfObject::kPen;
    O.Pen.Style = Style;
    O.Pen.Color = C;
  };
  switch (Index) {
    case 0: case 18: Brush(0, Qt::white); break;
    case 1: Brush(0, QColor(192, 192, 192)); break;
    case 2: Brush(0, QColor(128, 128, 128)); break;
    case 3: Brush(0, QColor(64, 64, 64)); break;
    case 4: Brush(0, Qt::black); break;
    // Brush style 1 is hollow: Shape skips the fill. Pen style 5 below is its counterpart for
    // outlines.
    case 5: Brush(1, Qt::black); break;
    case 6: Pen(0, Qt::white); break;
    case 7: case 19: Pen(0, Qt::black); break;
    case 8: Pen(5, Qt::black); break;
    case 10: case 11: case 12: case 13: case 14: case 16: case 17:
      O.Kind = TMfObject::kFont;
      O.Font = DefaultFont();
      break;
    default: break;  // palettes and unknown stock objects change nothing
  }
  return O;
}

// Codes without a case, the plain copy (13) among them, become SourceOver, which is also the one
// mode ApplyRop2 smooths. The no-op 11 would land there too, so callers must return before asking
// for a mode.
QPainter::CompositionMode Rop2Mode(int Rop2) {
  switch (Rop2) {
    case 1: return QPainter::RasterOp_ClearDestination;
    case 2: return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3: return QPainter::RasterOp_NotSourceAndDestination;
    case 4: return QPainter::RasterOp_NotSource;
    case 5: return QPainter::RasterOp_SourceAndNotDestination;
    case 6: return QPainter::RasterOp_NotDestination;
    case 7: return QPainter::RasterOp_SourceXorDestination;
    case 8: return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9: return QPainter::RasterOp_SourceAndDestination;
    case 10: return QPainter::RasterOp_NotSourceXorDestination;
    case 12: return QPainter::RasterOp_NotSourceOrDestination;
    case 14: return QPainter::RasterOp_SourceOrNotDestination;
    case 15: return QPainter::RasterOp_SourceOrDestination;
    case 16: return QPainter::RasterOp_SetDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// The raster operation of a blit with a source bitmap, as far as QPainter has it.
QPainter::CompositionMode BlitMode(uint32_t Rop) {
  switch (Rop) {
    case 0x00EE0086: return QPainter::RasterOp_SourceOrDestination;   // SRCPAINT
    case 0x008800C6: return QPainter::RasterOp_SourceAndDestination;  // SRCAND
    case 0x00660046: return QPainter::RasterOp_SourceXorDestination;  // SRCINVERT
    case 0x00440328: return QPainter::RasterOp_SourceAndNotDestination;  // SRCERASE
    case 0x00330008: return QPainter::RasterOp_NotSource;             // NOTSRCCOPY
    case 0x001100A6: return QPainter::RasterOp_NotSourceAndNotDestination;  // NOTSRCERASE
    case 0x00BB0226: return QPainter::RasterOp_NotSourceOrDestination;  // MERGEPAINT
    default: return QPainter::CompositionMode_SourceOver;             // SRCCOPY and the rest
  }
}

}  // namespace

std::vector<QRgb> ReadLogPalette(TMfReader& R) {
  R.Skip(2);  // version
  const uint16_t N = R.U16();
  // An entry is four bytes: red, green, blue and flags.
  R.NeedItems(N, 4);
  std::vector<QRgb> P;
  for (uint16_t i = 0; i < N; ++i) {
    const uint8_t Red = R.U8(), Green = R.U8(), Blue = R.U8();
    R.Skip(1);  // flags
    P.push_back(qRgb(Red, Green, Blue));
  }
  return P;
}

// Reads the fixed part of a LOGFONT, with 32-bit numbers for EMF and 16-bit ones for WMF. The
// reader is left at the face name, which the caller reads because its encoding differs too.
TMfFont ReadLogFont(TMfReader& R, bool Wide) {
  auto Number = [&] { return Wide ? R.I32() : R.I16(); };
  TMfFont F;
  F.Height = Number();
  F.Width = Number();
  F.Escapement = Number();
  Number();  // orientation: follows the escapement here
  F.Weight = Number();
  F.Italic = R.U8();
  F.Underline = R.U8();
  F.StrikeOut = R.U8();
  F.Charset = R.U8();
  R.Skip(4);  // precisions, quality, pitch and family
  return F;
}

TMetafileDC::TMetafileDC(QPainter& Painter, const QTransform& Playback, const QRectF& Target, QPointF DevicePerMm,
                         bool Wmf)
    : P(Painter), FPlayback(Playback), FTarget(Target), FDevicePerMm(DevicePerMm), FWmf(Wmf) {
  S.Font = DefaultFont();
}

// Replaces the table with empty slots; objects created earlier are gone, while those already
// selected live on as copies in S.
void TMetafileDC::SetTableSize(size_t N) {
  FObjects.assign(N, TMfObject());
  FFreeFrom = 0;
}

size_t TMetafileDC::LowestFreeSlot() {
  // Every slot below FFreeFrom is taken, so a file of many objects costs no quadratic search.
  for (; FFreeFrom < FObjects.size(); ++FFreeFrom)
    if (FObjects[FFreeFrom].Kind == TMfObject::kEmpty) return FFreeFrom;
  // Writers sometimes count their objects short; the table grows up to what an index can name.
  if (FObjects.size() >= 0xFFFF) MetafileError("too many objects");
  FObjects.emplace_back();
  // The new slot is still empty, so the hint points at it and not past it. Until SetObject fills
  // the slot, another call returns the same index.
  return FFreeFrom = FObjects.size() - 1;
}

// Filling a slot cannot break the rule that slots below FFreeFrom are taken, so the hint needs no
// update. Emptying one does, and that goes through DeleteObject.
void TMetafileDC::SetObject(size_t Index, TMfObject Object) {
  if (Index >= FObjects.size()) MetafileError("object index out of range");
  FObjects[Index] = std::move(Object);
}

// Copies the object into the state, so deleting or overwriting its slot later does not change what
// is selected. In an EMF the top bit selects a stock object: 0x80000005 is stock object 5, the
// hollow brush. Empty slots, palettes and regions change nothing here.
void TMetafileDC::SelectObject(uint32_t Index) {
  const TMfObject* O;
  TMfObject Stock;
  if (!FWmf && (Index & 0x80000000u)) {
    Stock = StockObject(Index & 0x7FFFFFFFu);
    O = &Stock;
  } else {
    if (Index >= FObjects.size()) MetafileError("object index out of range");
    O = &FObjects[Index];
  }
  switch (O->Kind) {
    case TMfObject::kPen: S.Pen = O->Pen; break;
    case TMfObject::kBrush: S.Brush = O->Brush; break;
    case TMfObject::kFont: S.Font = O->Font; break;
    default: break;
  }
}

void TMetafileDC::SelectPalette(uint32_t Index) {
  if (!FWmf && (Index & 0x80000000u)) S.Palette.clear();  // the stock default palette
  else if (Index >= FObjects.size()) MetafileError("object index out of range");
  else if (FObjects[Index].Kind == TMfObject::kPalette) S.Palette = FObjects[Index].Palette;
}

void TMetafileDC::DeleteObject(uint32_t Index) {
  if (!FWmf && (Index & 0x80000000u)) return;  // stock objects are never deleted
  if (Index >= FObjects.size()) MetafileError("object index out of range");
  FObjects[Index] = TMfObject();
  // The hint only moves down: with FFreeFrom at 7, deleting 3 sets it to 3 and deleting 9 leaves
  // it at 7. LowestFreeSlot would otherwise miss the freed slot.
  FFreeFrom = std::min<size_t>(FFreeFrom, Index);
}

void TMetafileDC::SaveDC() {
  if (FSaved.size() >= 0xFFFF) MetafileError("too many saved states");
  // The open path is not part of S, so saving and restoring leave it as it is.
  FSaved.push_back(S);
}

void TMetafileDC::RestoreDC(int Relative) {
  // Negative: so many levels up; positive: the n-th saved state counted from the first.
  size_t N = FSaved.size(), Keep;
  // With three states saved, -1 restores the third and keeps two, while 1 restores the first and
  // keeps none. Zero or a level that does not exist changes nothing. Negating in 64 bits keeps the
  // smallest int from overflowing.
  if (Relative < 0 && size_t(-int64_t(Relative)) <= N) Keep = N - size_t(-int64_t(Relative));
  else if (Relative > 0 && size_t(Relative) <= N) Keep = size_t(Relative) - 1;
  else return;
  S = FSaved[Keep];
  FSaved.resize(Keep);
}

QTransform TMetafileDC::Transform() const {
  double Sx = 1, Sy = 1;
  QPointF VpOrg = S.VpOrg;
  // The metric modes have y pointing up, hence the negative Sy. At 4 pixels per millimetre,
  // MM_LOMETRIC gives 0.1 * 4 = 0.4 pixels per unit, so 100 units span 40 pixels.
  auto Metric = [&](double MmPerUnit) {
    Sx = MmPerUnit * FDevicePerMm.x();
    Sy = -MmPerUnit * FDevicePerMm.y();
  };
  if (FWmf) {
    // The window maps onto the target rectangle whatever the file says about its viewport.
    Sx = FTarget.width() / S.WinExt.x();
    Sy = FTarget.height() / S.WinExt.y();
    VpOrg = FTarget.topLeft();
  } else {
    switch (S.MapMode) {
      case MM_LOMETRIC: Metric(0.1); break;
      case MM_HIMETRIC: Metric(0.01); break;
      case MM_LOENGLISH: Metric(0.254); break;
      case MM_HIENGLISH: Metric(0.0254); break;
      case MM_TWIPS: Metric(25.4 / 1440); break;
      case MM_ISOTROPIC:
      case MM_ANISOTROPIC:
        Sx = S.VpExt.x() / S.WinExt.x();
        Sy = S.VpExt.y() / S.WinExt.y();
        if (S.MapMode == MM_ISOTROPIC) {
          // Both axes take the smaller magnitude and keep their own direction: scales of 2 and -3
          // become 2 and -2.
          double M = std::min(std::abs(Sx), std::abs(Sy));
          Sx = std::copysign(M, Sx);
          Sy = std::copysign(M, Sy);
        }
        break;
      default: break;
    }
  }
  // Expands (x - WinOrg) * S + VpOrg into scale and offset. With a window origin of 100, a scale
  // of 0.5 and a viewport origin of 10 the offset is -40, and x = 300 lands on 110.
  QTransform View(Sx, 0, 0, Sy, VpOrg.x() - S.WinOrg.x() * Sx, VpOrg.y() - S.WinOrg.y() * Sy);
  // QTransform applies the left factor first: world, then window to viewport, then playback onto
  // the target.
  return S.World * View * FPlayback;
}

QPen TMetafileDC::MakePen(const QTransform& T) const {
  const TMfPen& Pn = S.Pen;
  uint32_t Kind = Pn.Style & 0xF;
  if (Kind == 5) return QPen(Qt::NoPen);
  // The square root of the area factor averages the two axes: scales of 2 and 8 count as 4. It
  // serves only to judge sizes in pixels; Shape draws with the full transform.
  double Scale = std::sqrt(std::abs(T.determinant()));
  bool Thin = !(Pn.Width * Scale >= 1.0);  // also catches NaN
  QPen Q(Pn.Color);
  if (Thin) {
    // A cosmetic pen of width 0 is one pixel wide under any transform, so fine lines do not fade
    // away when the picture is played small.
    Q.setWidthF(0);
    Q.setCosmetic(true);
    Q.setCapStyle(Qt::FlatCap);
  } else {
    Q.setWidthF(Pn.Width);
    static constexpr Qt::PenCapStyle Caps[] = {Qt::RoundCap, Qt::SquareCap, Qt::FlatCap};
    static constexpr Qt::PenJoinStyle Joins[] = {Qt::RoundJoin, Qt::BevelJoin, Qt::MiterJoin};
    // Bits 8 to 11 hold the cap and bits 12 to 15 the join; larger values count as the last entry.
    // A style of 0x11200 gives cap 2, flat, and join 1, bevel.
    Q.setCapStyle(Caps[std::min<uint32_t>(Pn.Style >> 8 & 0xF, 2)]);
    Q.setJoinStyle(Joins[std::min<uint32_t>(Pn.Style >> 12 & 0xF, 2)]);
    Q.setMiterLimit(S.MiterLimit);
  }
  // Dash lengths in units of the pen width (device pixels for thin pens).
  std::vector<double> Dash;
  switch (Kind) {
    case 1: Dash = Thin ? std::vector<double>{18, 6} : std::vector<double>{3, 1}; break;
    case 2: Dash = Thin ? std::vector<double>{3, 3} : std::vector<double>{1, 1}; break;
    case 3: Dash = Thin ? std::vector<double>{9, 6, 3, 6} : std::vector<double>{3, 1, 1, 1}; break;
    case 4: Dash = Thin ? std::vector<double>{9, 3, 3, 3, 3, 3} : std::vector<double>{3, 1, 1, 1, 1, 1}; break;
    case 8: Dash = {1, 1}; break;
    case 7:
      // Qt measures dashes in pen widths, so with a width of 4 a dash of 12 logical units becomes
      // 3. Thin pens are one pixel wide and need the length in pixels. Pn.Width cannot be zero in
      // the division, as such a pen counts as thin.
      for (double D : Pn.Dashes) Dash.push_back(Thin ? D * Scale : D / Pn.Width);
      if (Dash.size() % 2) Dash.insert(Dash.end(), Dash.begin(), Dash.end());
      break;
    default: break;
  }
  if (!Dash.empty()) {
    double Sum = 0;
    // Bad lengths are replaced before they are summed, so Sum is finite and every dash is above
    // zero.
    for (double& D : Dash) Sum += (D = std::isfinite(D) ? std::max(D, 0.01) : 1.0);
    double UnitPixels = Thin ? 1.0 : Pn.Width * Scale;
    // A pattern shorter than a pixel would cost millions of dashes and look solid anyway.
    if (Sum * UnitPixels >= 2) {
      // Round caps stick out by half a pen width at either end and would close the one-width gaps
      // of the built-in patterns. Dash lengths given by the file keep their cap.
      if (Q.capStyle() == Qt::RoundCap && Kind != 7) Q.setCapStyle(Qt::FlatCap);
      Q.setDashPattern(QList<qreal>(Dash.begin(), Dash.end()));
    }
  }
  return Q;
}

// Takes the brush as a parameter because region fills may use one that is not selected. A hatch
// number beyond the table, or a pattern style without an image, falls back to the solid colour.
QBrush TMetafileDC::MakeBrush(const TMfBrush& B) const {
  static constexpr Qt::BrushStyle Hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                               Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
  switch (B.Style) {
    case 1: return QBrush(Qt::NoBrush);
    case 2: return QBrush(B.Color, B.Hatch < 6 ? Hatches[B.Hatch] : Qt::SolidPattern);
    case 3: case 5: case 6:
      if (!B.Pattern.isNull()) return QBrush(B.Pattern);
      return QBrush(B.Color);
    default: return QBrush(B.Color);
  }
}

void TMetafileDC::ApplyClip() {
  // Qt reads clip coordinates through the painter's current transform, and the clip is kept in
  // device pixels, so the reset must come first. Callers that paint device paths rely on it as
  // well.
  P.resetTransform();
  if (S.Clip) P.setClipRegion(*S.Clip);
  else P.setClipRect(FTarget);
  P.setBackgroundMode(S.BkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
  P.setBackground(S.BkColor);
}

void TMetafileDC::ApplyRop2() {
  QPainter::CompositionMode Mode = Rop2Mode(S.Rop2);
  P.setCompositionMode(Mode);
  // Raster operations combine whole pixel values, and partly covered edge pixels have no meaning
  // in them, so smoothing is left to plain painting.
  P.setRenderHint(QPainter::Antialiasing, Mode == QPainter::CompositionMode_SourceOver);
}

// Common end of the outline methods. With a path open, nothing is painted and Fill and Stroke have
// no effect; otherwise the interior is filled first and the outline drawn over it.
void TMetafileDC::Shape(const QPainterPath& Logical, bool Fill, bool Stroke) {
  const QTransform T = Transform();
  if (FInPath) {
    // Mapped now, with the transform in force at this record, because later records may change it
    // before the path is used.
    FPath.addPath(T.map(Logical));
    FPathNeedsMove = true;
    return;
  }
  if (S.Rop2 == 11) return;  // R2_NOP
  ApplyClip();
  ApplyRop2();
  if (Fill && S.Brush.Style != 1) {
    // The fill is mapped beforehand and painted without a transform, so hatches and pattern images
    // are not scaled with the picture.
    QPainterPath Dev = T.map(Logical);
    Dev.setFillRule(S.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    P.setPen(Qt::NoPen);
    P.setBrush(MakeBrush(S.Brush));
    P.drawPath(Dev);
  }
  if (Stroke) {
    QPen Pen = MakePen(T);
    if (Pen.style() != Qt::NoPen) {
      // The outline goes through the painter's transform instead, so the pen's width is scaled and
      // slanted as the shape is.
      P.setTransform(T);
      P.setBrush(Qt::NoBrush);
      P.setPen(Pen);
      P.drawPath(Logical);
    }
  }
  // SetPixel and FillRegion set no mode of their own and would otherwise inherit this raster
  // operation.
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TMetafileDC::DrawDevicePath(bool Fill, bool Stroke) {
  QPainterPath Dev = std::exchange(FPath, QPainterPath());
  // Must be cleared before Shape is called, which would otherwise add the outline to the path
  // again instead of painting it.
  FInPath = false;
  if (S.Rop2 == 11 || Dev.isEmpty()) return;
  QTransform T = Transform();
  bool Invertible = false;
  QTransform Inv = T.inverted(&Invertible);
  if (!Invertible) return;
  // FPath is in device coordinates and Shape expects logical ones, so the path goes back through
  // the inverse of today's transform. Shape then maps it forward to the same place, and the pen
  // gets its present scale.
  Shape(Inv.map(Dev), Fill, Stroke);
}

void TMetafileDC::MoveTo(QPointF Pt) {
  S.CurPos = Pt;
  FPathNeedsMove = true;
}

namespace {
// A figure that starts at the current position.
QPainterPath FromCurrent(QPointF Cur) {
  QPainterPath Pa;
  Pa.moveTo(Cur);
  return Pa;
}
}  // namespace

void TMetafileDC::LineTo(QPointF Pt) { PolylineTo({Pt}); }

// Adds a piece that starts at the current position. Outside a path it is stroked at once. Inside
// one it is joined to the figure in progress, so that MoveTo and two LineTo calls form one figure,
// which CloseFigure can close back to its start.
void TMetafileDC::ContinueFigure(const QPainterPath& Pa, QPointF End) {
  S.CurPos = End;
  if (!FInPath) {
    Shape(Pa, false, true);
    return;
  }
  QTransform T = Transform();
  // A figure's start is placed only when a segment follows, so several MoveTo calls in a row leave
  // no empty figures in the path.
  if (FPathNeedsMove) FPath.moveTo(T.map(Pa.elementAt(0)));
  FPath.connectPath(T.map(Pa));
  FPathNeedsMove = false;
}

void TMetafileDC::PolylineTo(const std::vector<QPointF>& Pts) {
  if (Pts.empty()) return;
  QPainterPath Pa = FromCurrent(S.CurPos);
  for (QPointF Pt : Pts) Pa.lineTo(Pt);
  ContinueFigure(Pa, Pts.back());
}

void TMetafileDC::PolyBezierTo(const std::vector<QPointF>& Pts) {
  // Only whole groups of three points make a curve: of seven points six are used, and the position
  // ends at the sixth.
  size_t N = Pts.size() / 3 * 3;
  if (!N) return;
  QPainterPath Pa = FromCurrent(S.CurPos);
  for (size_t i = 0; i < N; i += 3) Pa.cubicTo(Pts[i], Pts[i + 1], Pts[i + 2]);
  ContinueFigure(Pa, Pts[N - 1]);
}

void TMetafileDC::PolyBezier(const std::vector<QPointF>& Pts) {
  if (Pts.empty()) return;
  QPainterPath Pa = FromCurrent(Pts[0]);
  // The first point is the start, so seven points make two curves and the fourth of five trailing
  // points is the last one used. The current position is neither read nor moved.
  for (size_t i = 1; i + 2 < Pts.size(); i += 3) Pa.cubicTo(Pts[i], Pts[i + 1], Pts[i + 2]);
  Shape(Pa, false, true);
}

void TMetafileDC::PolyPolyline(const std::vector<std::vector<QPointF>>& Lines) {
  QPainterPath Pa;
  for (const auto& L : Lines) {
    if (L.empty()) continue;
    Pa.moveTo(L[0]);
    for (size_t i = 1; i < L.size(); ++i) Pa.lineTo(L[i]);
  }
  Shape(Pa, false, true);
}

void TMetafileDC::PolyPolygon(const std::vector<std::vector<QPointF>>& Polys) {
  // All polygons go into one path, so that the fill rule in Shape works across them and an inner
  // polygon can cut a hole. Separate paths would paint over each other.
  QPainterPath Pa;
  for (const auto& L : Polys) {
    if (L.empty()) continue;
    Pa.moveTo(L[0]);
    for (size_t i = 1; i < L.size(); ++i) Pa.lineTo(L[i]);
    Pa.closeSubpath();
  }
  Shape(Pa, true, true);
}

void TMetafileDC::Rectangle(const QRectF& R) {
  QPainterPath Pa;
  Pa.addRect(R.normalized());
  Shape(Pa, true, true);
}

void TMetafileDC::RoundRect(const QRectF& R, QSizeF Corner) {
  QPainterPath Pa;
  // The corner is given as the width and height of an ellipse, while Qt wants its radii: 20 x 10
  // becomes 10 and 5.
  Pa.addRoundedRect(R.normalized(), std::abs(Corner.width()) / 2, std::abs(Corner.height()) / 2);
  Shape(Pa, true, true);
}

void TMetafileDC::Ellipse(const QRectF& R) {
  QPainterPath Pa;
  Pa.addEllipse(R.normalized());
  Shape(Pa, true, true);
}

QPainterPath TMetafileDC::ArcPath(const QRectF& Box, QPointF Start, QPointF End, TArcKind Kind) const {
  QRectF B = Box.normalized();
  QPainterPath Pa;
  double Rx = B.width() / 2, Ry = B.height() / 2;
  // A flat box has no ellipse and the angles would divide by zero. ArcShape sees the empty path
  // and returns without moving the current position.
  if (!(Rx > 0 && Ry > 0)) return Pa;
  QPointF C = B.center();
  // The radials cross the ellipse at these parametric angles (counter-clockwise, y up).
  auto Angle = [&](QPointF Pt) { return std::atan2(-(Pt.y() - C.y()) / Ry, (Pt.x() - C.x()) / Rx) * 180 / std::numbers::pi; };
  // On a circle around the origin with start (10, 0) and end (0, -10) the angles are 0 and 90, so
  // the sweep is 90, or -270 when clockwise. Equal angles give a full turn and not an empty arc.
  double A0 = Angle(Start), Sweep = Angle(End) - A0;
  if (!S.ArcClockwise && Sweep <= 0) Sweep += 360;
  if (S.ArcClockwise && Sweep >= 0) Sweep -= 360;
  // The first point decides the shape: arcTo draws a line from it to the start of the arc, which
  // gives a pie its first side and joins ArcTo to the current position. The other kinds start on
  // the ellipse itself.
  if (Kind == TArcKind::Pie) Pa.moveTo(C);
  else if (Kind == TArcKind::ArcTo) Pa.moveTo(S.CurPos);
  else Pa.arcMoveTo(B, A0);
  Pa.arcTo(B, A0, Sweep);
  if (Kind == TArcKind::Pie || Kind == TArcKind::Chord) Pa.closeSubpath();
  return Pa;
}

void TMetafileDC::ArcShape(const QRectF& Box, QPointF Start, QPointF End, TArcKind Kind) {
  QPainterPath Pa = ArcPath(Box, Start, End, Kind);
  if (Pa.isEmpty()) return;
  bool Closed = Kind == TArcKind::Pie || Kind == TArcKind::Chord;
  if (Kind == TArcKind::ArcTo) S.CurPos = Pa.currentPosition();
  Shape(Pa, Closed, true);
}

void TMetafileDC::AngleArc(QPointF Center, double Radius, double StartDeg, double SweepDeg) {
  if (!std::isfinite(StartDeg) || !std::isfinite(SweepDeg)) return;
  QPainterPath Pa = FromCurrent(S.CurPos);
  Pa.arcTo(QRectF(Center.x() - Radius, Center.y() - Radius, 2 * Radius, 2 * Radius), StartDeg,
           std::clamp(SweepDeg, -3600.0, 3600.0));
  S.CurPos = Pa.currentPosition();
  Shape(Pa, false, true);
}

// Bits 1 and 2 of a type byte choose a move (6), a curve point (4) or a line, and bit 0 closes the
// figure. For the bytes 6, 4, 4, 5 the first point moves, the other three make one curve, and the
// index then stands on the 5, whose low bit closes the figure.
void TMetafileDC::PolyDraw(const std::vector<QPointF>& Pts, const std::vector<uint8_t>& Types) {
  QPainterPath Pa = FromCurrent(S.CurPos);
  for (size_t i = 0; i < Pts.size(); ++i) {
    uint8_t Ty = Types[i] & 6;
    if (Ty == 6) Pa.moveTo(Pts[i]);
    else if (Ty == 4 && i + 2 < Pts.size()) Pa.cubicTo(Pts[i], Pts[i + 1], Pts[i + 2]), i += 2;
    else Pa.lineTo(Pts[i]);
    if (Types[i] & 1) Pa.closeSubpath();
  }
  if (!Pts.empty()) S.CurPos = Pts.back();
  Shape(Pa, false, true);
}

void TMetafileDC::SetPixel(QPointF Pt, QColor C) {
  QPointF D = Transform().map(Pt);
  if (!std::isfinite(D.x()) || !std::isfinite(D.y())) return;
  ApplyClip();
  // Rounded down to a whole device pixel, so (10.7, 3.2) fills pixel (10, 3) whatever the scale.
  P.fillRect(QRectF(std::floor(D.x()), std::floor(D.y()), 1, 1), C);
}

void TMetafileDC::BeginPath() {
  FPath = QPainterPath();
  FInPath = true;
  FPathNeedsMove = true;
}

void TMetafileDC::CloseFigure() {
  if (!FInPath) return;
  FPath.closeSubpath();
  // The next segment starts a new figure at the current position instead of carrying on from the
  // closed one.
  FPathNeedsMove = true;
}

QRegion TMetafileDC::ClipBase() const { return S.Clip ? *S.Clip : QRegion(FTarget.toAlignedRect()); }

QRegion TMetafileDC::PathRegion(const QPainterPath& Device) const {
  // Drawn without smoothing into a mask over the path's box, then read back as runs of pixels:
  // exact for any outline (curves, rotated rectangles, thousands of pieces) and cheap to combine.
  const QRectF Extent = Device.controlPointRect();
  const bool Finite = std::isfinite(Extent.left()) && std::isfinite(Extent.top()) && std::isfinite(Extent.right()) &&
                      std::isfinite(Extent.bottom());
  // Limiting the box to the target bounds the mask's size however large the path is. An extent
  // that is not finite cannot be intersected sensibly, so the whole target is used.
  const QRect Box = (Finite ? Extent.intersected(FTarget) : FTarget).toAlignedRect();
  if (Box.isEmpty()) return QRegion();
  QImage Mask(Box.size(), QImage::Format_RGB32);
  if (Mask.isNull()) MetafileError("not enough memory for a clipping region");
  Mask.fill(Qt::black);
  {
    // The inner scope ends the painter before the mask's pixels are read.
    QPainter M(&Mask);
    M.setPen(Qt::NoPen);
    M.setBrush(Qt::white);
    M.translate(-Box.x(), -Box.y());
    M.drawPath(Device);
  }
  // Rows of equal runs become one band, as a region keeps them.
  std::vector<QRect> Rects;
  std::vector<std::pair<int, int>> Prev, Runs;
  size_t PrevStart = 0;
  for (int y = 0; y < Mask.height(); ++y) {
    const QRgb* Row = reinterpret_cast<const QRgb*>(Mask.constScanLine(y));
    Runs.clear();
    for (int x = 0; x < Mask.width();) {
      if (!(Row[x] & 0xFFFFFF)) { ++x; continue; }
      int X0 = x;
      while (x < Mask.width() && (Row[x] & 0xFFFFFF)) ++x;
      Runs.emplace_back(X0, x);
    }
    // Only an unbroken repeat extends the band: a rectangle 200 rows high ends as one entry
    // instead of 200. An empty row goes on below and clears Prev, so equal rows on both sides of a
    // gap stay apart.
    if (!Runs.empty() && Runs == Prev && y > 0) {
      for (size_t i = PrevStart; i < Rects.size(); ++i) Rects[i].setBottom(Rects[i].bottom() + 1);
      continue;
    }
    PrevStart = Rects.size();
    for (auto [X0, X1] : Runs) Rects.emplace_back(Box.x() + X0, Box.y() + y, X1 - X0, 1);
    Prev = Runs;
  }
  QRegion R;
  // setRects needs rectangles sorted by y and then x, without overlap and equally high within a
  // band; the scan above yields them that way.
  if (!Rects.empty()) R.setRects(Rects.data(), int(Rects.size()));
  return R;
}

// Without a clip the base is the whole target, so RGN_OR then adds nothing and RGN_DIFF cuts a
// hole in the target. An unknown mode leaves the clip as it was. The result is stored in pixels,
// so later changes of the transform do not move it.
void TMetafileDC::CombineClip(const QPainterPath& Device, int Mode) {
  const QRegion Base = ClipBase(), Add = PathRegion(Device);
  QRegion R;
  switch (Mode) {
    case RGN_AND: R = Base.intersected(Add); break;
    case RGN_OR: R = Base.united(Add); break;
    case RGN_XOR: R = Base.xored(Add); break;
    case RGN_DIFF: R = Base.subtracted(Add); break;
    case RGN_COPY: R = Add; break;
    default: return;
  }
  S.Clip = R.intersected(FTarget.toAlignedRect());
}

void TMetafileDC::SelectClipPath(int Mode) {
  // Selecting the path uses it up. Its points were mapped when they were recorded, so no transform
  // is applied here.
  QPainterPath Dev = std::exchange(FPath, QPainterPath());
  FInPath = false;
  Dev.setFillRule(S.PolyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  CombineClip(Dev, Mode);
}

void TMetafileDC::IntersectClipRect(const QRectF& R) {
  QPainterPath Pa;
  Pa.addRect(R.normalized());
  CombineClip(Transform().map(Pa), RGN_AND);
}

void TMetafileDC::ExcludeClipRect(const QRectF& R) {
  QPainterPath Pa;
  Pa.addRect(R.normalized());
  CombineClip(Transform().map(Pa), RGN_DIFF);
}

void TMetafileDC::OffsetClip(QPointF Logical) {
  if (!S.Clip) return;
  QTransform T = Transform();
  // The offset is a distance and not a position; subtracting the mapped origin removes the
  // translation and leaves scale and rotation.
  QPointF D = T.map(Logical) - T.map(QPointF(0, 0));
  if (!std::isfinite(D.x()) || !std::isfinite(D.y())) return;
  // Further than the target is wide or high, the clip leaves it altogether.
  const QRect Box = FTarget.toAlignedRect();
  const double Far = double(Box.width()) + Box.height() + 1;
  S.Clip->translate(int(std::lround(std::clamp(D.x(), -Far, Far))), int(std::lround(std::clamp(D.y(), -Far, Far))));
  *S.Clip = S.Clip->intersected(Box);
}

void TMetafileDC::SelectClipRegion(const std::optional<QPainterPath>& Region, int Mode) {
  if (!Region) {
    if (Mode == RGN_COPY) S.Clip.reset();
    return;
  }
  // Region records hold device coordinates of the recording context, so only the playback mapping
  // applies, without window or world transform. FillRegion follows the same rule.
  CombineClip(FPlayback.map(*Region), Mode);
}

void TMetafileDC::FillRegion(const QPainterPath& Region, const TMfBrush& Brush) {
  ApplyClip();
  P.fillPath(FPlayback.map(Region), MakeBrush(Brush));
}

// Gives null when the slot holds something else. The pointer leads into the table and is good only
// until the slot changes or the table grows.
const QPainterPath* TMetafileDC::RegionObject(uint32_t Index) const {
  if (Index >= FObjects.size()) MetafileError("object index out of range");
  return FObjects[Index].Kind == TMfObject::kRegion ? &FObjects[Index].Region : nullptr;
}

void TMetafileDC::FillLogicalRegion(const QPainterPath& Logical, const TMfBrush& Brush, bool Invert) {
  ApplyClip();
  const QPainterPath Dev = Transform().map(Logical);
  if (Invert) {
    P.setCompositionMode(QPainter::RasterOp_NotDestination);
    P.fillPath(Dev, Qt::black);
    P.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else {
    P.fillPath(Dev, MakeBrush(Brush));
  }
}

void TMetafileDC::FrameRegion(const QPainterPath& Device, QSizeF Stroke, const TMfBrush& Brush) {
  const QTransform T = Transform();
  const QRect Box = FTarget.toAlignedRect();
  // A border is at least one pixel thick, so it does not vanish at small scales, and the upper
  // limit keeps the value within int.
  auto Pixels = [&](double V, double Scale) { return int(std::clamp(std::lround(std::abs(V * Scale)), 1L, long(Box.width() + Box.height() + 1))); };
  const int W = Pixels(Stroke.width(), std::hypot(T.m11(), T.m12())), H = Pixels(Stroke.height(), std::hypot(T.m21(), T.m22()));
  // The region less what stays of it when moved that far either way: its border.
  const QRegion R = PathRegion(Device);
  // For a region covering columns 0 to 9 and W = 2, the shifted copies cover 2 to 11 and -2 to 7.
  // What is common to all is 2 to 7, which leaves columns 0, 1, 8 and 9 as the border.
  const QRegion Inner = R.intersected(R.translated(W, 0)).intersected(R.translated(-W, 0)).intersected(R.translated(0, H)).intersected(R.translated(0, -H));
  ApplyClip();
  // Intersected with the clip that ApplyClip has just set; replacing it would paint the border
  // outside the file's clip.
  P.setClipRegion(R.subtracted(Inner), Qt::IntersectClip);
  P.fillRect(R.boundingRect(), MakeBrush(Brush));
}

void TMetafileDC::DrawImage(const QRectF& Dest, const QImage& Image, const QRectF& Src, uint32_t Rop) {
  if (Image.isNull() || !(Src.width() > 0 && Src.height() > 0) || Rop == 0x00AA0029) return;
  // Maps image pixels to the target: with a source at x = 10, 20 wide, and a destination at x =
  // 100, 40 wide, pixel 15 goes to 5, then 10, then logical 110. A negative destination size
  // mirrors the image, while the source size must be positive.
  QTransform M = QTransform::fromTranslate(-Src.x(), -Src.y()) *
                 QTransform::fromScale(Dest.width() / Src.width(), Dest.height() / Src.height()) *
                 QTransform::fromTranslate(Dest.x(), Dest.y()) * Transform();
  if (!M.isInvertible()) return;
  ApplyClip();
  QPainter::CompositionMode Mode = BlitMode(Rop);
  P.setCompositionMode(Mode);
  // Stretch mode 4 is HALFTONE. The hint is set on each call, in either direction, because the
  // painter keeps it from one image to the next.
  P.setRenderHint(QPainter::SmoothPixmapTransform, S.StretchMode == 4);
  P.setRenderHint(QPainter::Antialiasing, Mode == QPainter::CompositionMode_SourceOver);
  P.setTransform(M);
  // Drawn at its own source position, since M starts from image coordinates and does the placing.
  P.drawImage(Src.topLeft(), Image, Src);
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TMetafileDC::PatBlt(const QRectF& Dest, uint32_t Rop) {
  QPainterPath Pa;
  Pa.addRect(Dest.normalized());
  Pa = Transform().map(Pa);
  ApplyClip();
  switch (Rop) {
    case 0x00000042: P.fillPath(Pa, Qt::black); break;  // BLACKNESS
    case 0x00FF0062: P.fillPath(Pa, Qt::white); break;  // WHITENESS
    case 0x00550009:                                   // DSTINVERT
      P.setCompositionMode(QPainter::RasterOp_NotDestination);
      P.fillPath(Pa, Qt::black);
      break;
    case 0x005A0049:  // PATINVERT
      P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      P.fillPath(Pa, MakeBrush(S.Brush));
      break;
    case 0x00AA0029: break;  // the destination stays
    // Other codes fill with the current brush, as PATCOPY does.
    default: P.fillPath(Pa, MakeBrush(S.Brush)); break;
  }
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace kw
