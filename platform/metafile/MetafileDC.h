// The device context both metafile players draw through: the graphics objects and their table,
// the saved states, the logical-to-device mapping, the path bracket, clipping, and the drawing
// operations themselves, carried out with QPainter on an RGB32 image.
//
// Geometry comes in logical units. Fills are drawn in device space (so hatch patterns stay on the
// device grid), outlines with the full mapping set on the painter (so pen widths and dashes scale
// as logical units do).
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QTransform>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/metafile/MetafileHeader.h"

namespace kw {

// Text of the ANSI code page (Windows-1252), as WMF records and EXTTEXTOUTA carry it.
QString DecodeAnsi(const uint8_t* Bytes, size_t Count);

// A COLORREF: red in bits 0-7, green 8-15, blue 16-23.
inline QColor ColorRef(uint32_t C) { return QColor(int(C & 0xFF), int(C >> 8 & 0xFF), int(C >> 16 & 0xFF)); }

struct TMfPen {
  uint32_t Style = 0;             // PS_* style, end cap, join and type bits
  double Width = 0;               // logical units; 0 draws one device pixel
  QColor Color = Qt::black;
  std::vector<double> Dashes;     // PS_USERSTYLE lengths in logical units
};

struct TMfBrush {
  uint32_t Style = 0;  // BS_SOLID 0, BS_NULL 1, BS_HATCHED 2, pattern brushes 3, 5, 6
  QColor Color = Qt::white;
  uint32_t Hatch = 0;
  QImage Pattern;
};

struct TMfFont {
  double Height = 0;  // logical units; negative: character height, positive: cell height
  double Width = 0;
  int Escapement = 0;  // tenths of a degree, counter-clockwise
  int Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  int Charset = 0;
  QString Face;
};

class TMfReader;
// The fields of a LOGFONT before its face name: five numbers of 16 bits (WMF) or 32 bits (EMF,
// Wide), then eight bytes.
TMfFont ReadLogFont(TMfReader& R, bool Wide);
// A LOGPALETTE: version, number of entries, then red, green, blue and flags bytes.
std::vector<QRgb> ReadLogPalette(TMfReader& R);

struct TMfObject {
  enum TKind { kEmpty, kPen, kBrush, kFont, kRegion, kPalette, kOther } Kind = kEmpty;
  std::vector<QRgb> Palette;
  TMfPen Pen;
  QPainterPath Region;  // WMF regions: rectangles in logical units
  TMfBrush Brush;
  TMfFont Font;
};

// Constants of the metafile records that more than one file needs.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10, ETO_PDY = 0x2000 };
enum : int { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };
enum : uint32_t { SRCCOPY = 0x00CC0020, PATCOPY = 0x00F00021 };

struct TMfState {
  TMfPen Pen;
  TMfBrush Brush;
  TMfFont Font;
  QColor TextColor = Qt::black, BkColor = Qt::white;
  int BkMode = OPAQUE, TextAlign = 0, PolyFillMode = 1, Rop2 = 13, StretchMode = 1, MapMode = MM_TEXT;
  bool ArcClockwise = false;
  double MiterLimit = 10;
  QPointF WinOrg{0, 0}, WinExt{1, 1}, VpOrg{0, 0}, VpExt{1, 1};
  QTransform World;
  std::vector<QRgb> Palette;  // the selected logical palette; empty: the default one
  QPointF CurPos;
  // Output device pixels, as the clipping of a device is; none: the whole target rectangle.
  std::optional<QRegion> Clip;
};

enum class TArcKind { Arc, ArcTo, Chord, Pie };

class TMetafileDC {
public:
  // Painter draws on the target image. Playback maps the reference device of the recording onto
  // the target; Target is the rectangle the picture is drawn into. DevicePerMm is the reference
  // device's pixels per millimetre (for the metric mapping modes). A WMF ignores its viewport
  // records: its window always maps onto the target.
  TMetafileDC(QPainter& Painter, const QTransform& Playback, const QRectF& Target, QPointF DevicePerMm, bool Wmf);

  TMfState S;

  // Object table. WMF: creation takes the lowest free slot; EMF: the record names the slot.
  void SetTableSize(size_t N);
  size_t LowestFreeSlot();
  void SetObject(size_t Index, TMfObject Object);
  void SelectObject(uint32_t Index);
  void DeleteObject(uint32_t Index);
  void SelectPalette(uint32_t Index);
  // The brush a region record names, leaving the selected one as it is.
  TMfBrush BrushAt(uint32_t Index) {
    const TMfState Keep = S;
    SelectObject(Index);
    TMfBrush B = S.Brush;
    S = Keep;
    return B;
  }
  void SaveDC();
  void RestoreDC(int Relative);

  // Logical units to the output device.
  QTransform Transform() const;
  void SetMapMode(int Mode) { if (Mode >= MM_TEXT && Mode <= MM_ANISOTROPIC) S.MapMode = Mode; }
  void SetExtent(QPointF& Ext, QPointF Value) { if (Value.x() != 0 && Value.y() != 0) Ext = Value; }
  void ScaleExtent(QPointF& Ext, double XNum, double XDenom, double YNum, double YDenom) {
    if (XDenom != 0 && YDenom != 0) SetExtent(Ext, QPointF(Ext.x() * XNum / XDenom, Ext.y() * YNum / YDenom));
  }

  void MoveTo(QPointF P);
  void LineTo(QPointF P);
  void PolylineTo(const std::vector<QPointF>& Pts);
  void PolyBezierTo(const std::vector<QPointF>& Pts);
  void PolyBezier(const std::vector<QPointF>& Pts);
  void PolyPolyline(const std::vector<std::vector<QPointF>>& Lines);
  void PolyPolygon(const std::vector<std::vector<QPointF>>& Polys);
  void Rectangle(const QRectF& R);
  void RoundRect(const QRectF& R, QSizeF Corner);
  void Ellipse(const QRectF& R);
  void ArcShape(const QRectF& Box, QPointF Start, QPointF End, TArcKind Kind);
  void AngleArc(QPointF Center, double Radius, double StartDeg, double SweepDeg);
  // Types as in POLYDRAW: 1 close figure, 2 line to, 4 bezier to, 6 move to.
  void PolyDraw(const std::vector<QPointF>& Pts, const std::vector<uint8_t>& Types);
  void SetPixel(QPointF P, QColor C);

  void BeginPath();
  void EndPath() { FInPath = false; }
  void CloseFigure();
  void AbortPath() { FInPath = false; FPath = QPainterPath(); }
  void FillPath() { DrawDevicePath(true, false); }
  void StrokePath() { DrawDevicePath(false, true); }
  void StrokeAndFillPath() { DrawDevicePath(true, true); }
  void SelectClipPath(int Mode);

  void IntersectClipRect(const QRectF& R);
  void ExcludeClipRect(const QRectF& R);
  void OffsetClip(QPointF Logical);
  // Region of rectangles in reference-device units; Mode RGN_*. No region with RGN_COPY resets.
  void SelectClipRegion(const std::optional<QPainterPath>& Region, int Mode);
  // Paints a region (reference-device units) with a brush.
  void FillRegion(const QPainterPath& Region, const TMfBrush& Brush);
  // WMF regions, in logical units: the object at Index when it is one.
  const QPainterPath* RegionObject(uint32_t Index) const;
  void SelectLogicalClip(const QPainterPath& Logical) { CombineClip(Transform().map(Logical), RGN_COPY); }
  void FillLogicalRegion(const QPainterPath& Logical, const TMfBrush& Brush, bool Invert = false);
  // The border of a region (device path), Stroke logical units wide and high, in a brush.
  void FrameRegion(const QPainterPath& Device, QSizeF Stroke, const TMfBrush& Brush);

  // Text at Ref (logical). Dx: advances in logical units (empty: the font's own). Rect: the
  // ETO_OPAQUE / ETO_CLIPPED rectangle. With ETO_GLYPH_INDEX the text's units are glyph numbers
  // of the font, drawn only when that very font is installed.
  void TextOut(QPointF Ref, const QString& Text, const std::vector<double>& Dx, int Options,
               const std::optional<QRectF>& Rect);
  // Draws Src of Image into the logical rectangle Dest (width and height may be negative).
  void DrawImage(const QRectF& Dest, const QImage& Image, const QRectF& Src, uint32_t Rop);
  // A blit without a source: PATCOPY, BLACKNESS, WHITENESS, DSTINVERT and the like.
  void PatBlt(const QRectF& Dest, uint32_t Rop);

private:
  QPen MakePen(const QTransform& T) const;
  QBrush MakeBrush(const TMfBrush& B) const;
  void ApplyClip();
  void ApplyRop2();
  // Draws (or, inside a path bracket, records) a figure given in logical units.
  void Shape(const QPainterPath& Logical, bool Fill, bool Stroke);
  void DrawDevicePath(bool Fill, bool Stroke);
  // Draws (or records) a figure that starts at the current position and moves it to End.
  void ContinueFigure(const QPainterPath& Pa, QPointF End);
  QRegion ClipBase() const;
  // The pixels of the target whose centres a path in device coordinates covers.
  QRegion PathRegion(const QPainterPath& Device) const;
  void CombineClip(const QPainterPath& Device, int Mode);
  QPainterPath ArcPath(const QRectF& Box, QPointF Start, QPointF End, TArcKind Kind) const;

  QPainter& P;
  QTransform FPlayback;
  QRectF FTarget;
  QPointF FDevicePerMm;
  bool FWmf;
  std::vector<TMfObject> FObjects;
  size_t FFreeFrom = 0;  // no free slot below this one
  std::vector<TMfState> FSaved;
  bool FInPath = false, FPathNeedsMove = true;
  QPainterPath FPath;  // output device coordinates
};

}  // namespace kw
