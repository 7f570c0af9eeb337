// Text output of the metafile device context: the record's font (Qt finds a substitute through
// fontconfig), its escapement, the text alignment, character advances and the opaque box.
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QGuiApplication>
#include <cmath>

#include "platform/metafile/MetafileDC.h"
#include "platform/metafile/MetafileReader.h"

namespace kw {

QString DecodeAnsi(const uint8_t* Bytes, size_t Count) {
  // 0x80..0x9F of Windows-1252; the rest is Latin-1.
  static constexpr char16_t High[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  QString S;
  S.reserve(qsizetype(Count));
  for (size_t i = 0; i < Count; ++i) {
    uint8_t B = Bytes[i];
    S.append(QChar(B >= 0x80 && B < 0xA0 ? High[B - 0x80] : char16_t(B)));
  }
  return S;
}

namespace {
// Fonts need the GUI application; without one (a library caller that made none) text is left out.
bool CanDrawText() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Text alignment bits.
enum : int { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
}  // namespace

void TMetafileDC::TextOut(QPointF Ref, const QString& Text, const std::vector<double>& Dx, int Options,
                          const std::optional<QRectF>& Rect) {
  const QTransform T = Transform();
  if (S.TextAlign & TA_UPDATECP) Ref = S.CurPos;
  ApplyClip();
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
  P.setRenderHint(QPainter::Antialiasing, true);
  if (Rect) {
    QPainterPath Box;
    Box.addRect(Rect->normalized());
    Box = T.map(Box);
    if (Options & ETO_OPAQUE) P.fillPath(Box, S.BkColor);
    if (Options & ETO_CLIPPED) P.setClipPath(Box, Qt::IntersectClip);
  }
  if (Text.isEmpty() || !CanDrawText()) return;

  const double Sx = std::hypot(T.m11(), T.m12()), Sy = std::hypot(T.m21(), T.m22());
  const double H = S.Font.Height == 0 ? 16.0 : std::abs(S.Font.Height) * Sy;  // device pixels
  const QPointF Org = T.map(Ref);
  if (!(H >= 0.5 && H <= 16384) || !(Sx > 0) || !std::isfinite(Org.x()) || !std::isfinite(Org.y())) return;

  QFont F(S.Font.Face.isEmpty() ? QStringLiteral("Arial") : S.Font.Face);
  const int Px = std::max(1, int(std::lround(H)));
  F.setPixelSize(Px);
  F.setWeight(QFont::Weight(std::clamp(S.Font.Weight == 0 ? 400 : S.Font.Weight, 100, 900)));
  F.setItalic(S.Font.Italic);
  F.setUnderline(S.Font.Underline);
  F.setStrikeOut(S.Font.StrikeOut);
  F.setKerning(false);
  QFontMetricsF M(F);
  // Glyph numbers belong to one font: another font's glyphs under those numbers would be wrong.
  const bool Glyphs = Options & ETO_GLYPH_INDEX;
  QRawFont Raw;
  QList<quint32> Ids;
  if (Glyphs) {
    if (QFontInfo(F).family().compare(F.family(), Qt::CaseInsensitive) != 0)
      throw EMetafileUnsupported("Invalid metafile: text as glyph numbers of the font \"" + F.family().toStdString() +
                                 "\", which is not installed");
    Raw = QRawFont::fromFont(F);
    for (QChar C : Text) Ids.push_back(C.unicode());
  }
  // Exact size through the painter's scale: a negative height is the em size, a positive one
  // the cell (ascent plus descent).
  double Ky = H / Px;
  if (S.Font.Height > 0 && M.ascent() + M.descent() > 0) Ky = H / (M.ascent() + M.descent());
  double Kx = Ky;
  if (S.Font.Width != 0 && M.averageCharWidth() > 0)
    Kx = std::clamp(std::abs(S.Font.Width) * Sx / M.averageCharWidth(), Ky / 20, Ky * 20);

  // Width and character positions in the font's own (unscaled) units.
  std::vector<double> X;
  double Width;
  if (!Dx.empty()) {
    double At = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
      X.push_back(At);
      At += (size_t(i) < Dx.size() ? Dx[size_t(i)] : 0) * Sx / Kx;
    }
    Width = At;
  } else if (Glyphs) {
    Width = 0;
    for (QPointF A : Raw.advancesForGlyphIndexes(Ids)) X.push_back(Width), Width += A.x();
  } else {
    Width = M.horizontalAdvance(Text);
  }
  double X0 = 0, Y0 = M.ascent();
  if ((S.TextAlign & TA_CENTER) == TA_CENTER) X0 = -Width / 2;
  else if (S.TextAlign & TA_RIGHT) X0 = -Width;
  if ((S.TextAlign & TA_BASELINE) == TA_BASELINE) Y0 = 0;
  else if (S.TextAlign & TA_BOTTOM) Y0 = -M.descent();

  QTransform L = QTransform().translate(Org.x(), Org.y()).rotate(-(S.Font.Escapement / 10.0)).scale(Kx, Ky);
  P.setTransform(L);
  if (S.BkMode == OPAQUE) P.fillRect(QRectF(X0, Y0 - M.ascent(), Width, M.ascent() + M.descent()), S.BkColor);
  P.setFont(F);
  P.setPen(S.TextColor);
  P.setRenderHint(QPainter::TextAntialiasing, true);
  if (Glyphs) {
    QGlyphRun Run;
    Run.setRawFont(Raw);
    Run.setGlyphIndexes(Ids);
    QList<QPointF> At;
    for (double Xi : X) At.push_back(QPointF(X0 + Xi, Y0));
    Run.setPositions(At);
    P.drawGlyphRun(QPointF(0, 0), Run);
  } else if (X.empty()) {
    P.drawText(QPointF(X0, Y0), Text);
  } else {
    for (qsizetype i = 0; i < Text.size(); ++i) {
      qsizetype N = Text[i].isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
      P.drawText(QPointF(X0 + X[size_t(i)], Y0), Text.mid(i, N));
      i += N - 1;
    }
  }
  if (S.TextAlign & TA_UPDATECP) {
    // The current position moves to the end the text grew towards.
    bool Ok = false;
    QTransform Inv = T.inverted(&Ok);
    if (Ok && (S.TextAlign & TA_CENTER) != TA_CENTER)
      S.CurPos = Inv.map(L.map(QPointF((S.TextAlign & TA_RIGHT) ? X0 : X0 + Width, 0)));
  }
}

}  // namespace kw
