/*
 * Paints the program's button pictures and window icon with QPainter calls. Each public function
 * hands MakeIcon a drawing routine, which MakeIcon runs once per scale on a fresh transparent
 * pixmap, gathering the results in one QIcon. The routines draw in 16-unit coordinates, partly
 * through shared helpers. What is painted later lies on top, and helpers leave their pen and brush
 * set, so the order of steps inside a glyph matters.
 */
#include "app/Glyphs.h"

#include <QPainter>
#include <cmath>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace kw {

namespace {

using TDraw = std::function<void(QPainter&)>;

// Draws a glyph on a 16 x 16 grid at 1x, 2x and 3x, so it stays sharp on dense screens.
QIcon MakeIcon(const TDraw& Draw, int Grid = 16) {
  QIcon Icon;
  // Draw runs three times and must paint the same each time; with the default grid the pixmaps are
  // 16, 32 and 48 pixels wide, while Draw keeps to grid units.
  for (int Scale : {1, 2, 3}) {
    QPixmap P(Grid * Scale, Grid * Scale);
    P.fill(Qt::transparent);
    QPainter G(&P);
    G.setRenderHint(QPainter::Antialiasing);
    G.scale(Scale, Scale);
    Draw(G);
    G.end();
    Icon.addPixmap(P);
  }
  return Icon;
}

// A small landscape picture: frame, sky, hill and sun.
void Picture(QPainter& G, const QRectF& R) {
  G.setPen(QPen(QColor(70, 70, 70), 1));
  G.setBrush(QColor(170, 210, 245));
  G.drawRect(R);
  // Hill and sun are placed by fractions of R, so they follow the frame's size: for R = (0.5, 1.5,
  // 12, 9) the first peak lies at x = 0.5 + 4.8 = 5.3 and y = 1.5 + 4.05 = 5.55.
  QPainterPath Hill;
  Hill.moveTo(R.left() + 0.5, R.bottom() - 0.5);
  Hill.lineTo(R.left() + R.width() * 0.40, R.top() + R.height() * 0.45);
  Hill.lineTo(R.left() + R.width() * 0.65, R.top() + R.height() * 0.70);
  Hill.lineTo(R.left() + R.width() * 0.80, R.top() + R.height() * 0.55);
  Hill.lineTo(R.right() - 0.5, R.bottom() - 0.5);
  Hill.closeSubpath();
  G.setPen(Qt::NoPen);
  G.setBrush(QColor(60, 150, 60));
  G.drawPath(Hill);
  G.setBrush(QColor(250, 200, 40));
  G.drawEllipse(QPointF(R.right() - R.width() * 0.25, R.top() + R.height() * 0.28), 1.6, 1.6);
}

// Sits in the lower right corner over what was drawn before, so it is called last. The horizontal
// bar is common to both signs; Plus only adds the upright one.
void Badge(QPainter& G, const QColor& Colour, bool Plus) {
  G.setPen(QPen(Colour.darker(140), 1));
  G.setBrush(Colour);
  G.drawEllipse(QPointF(11.5, 11.5), 4.2, 4.2);
  G.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::FlatCap));
  G.drawLine(QPointF(9.0, 11.5), QPointF(14.0, 11.5));
  if (Plus) G.drawLine(QPointF(11.5, 9.0), QPointF(11.5, 14.0));
}

void Disc(QPainter& G, const QColor& Colour) {
  QRadialGradient Fill(QPointF(6, 5), 9);
  Fill.setColorAt(0, Colour.lighter(150));
  Fill.setColorAt(1, Colour);
  G.setPen(QPen(Colour.darker(150), 1));
  G.setBrush(Fill);
  G.drawEllipse(QPointF(8, 8), 7, 7);
}

void Door(QPainter& G) {
  G.setPen(QPen(QColor(90, 60, 30), 1));
  G.setBrush(QColor(150, 100, 55));
  G.drawRect(QRectF(3.5, 1.5, 8, 13));
  G.setBrush(QColor(230, 190, 60));
  G.setPen(Qt::NoPen);
  G.drawEllipse(QPointF(9.8, 8.5), 0.9, 0.9);
  G.setPen(QPen(QColor(60, 60, 60), 1));
  G.drawLine(QPointF(1, 15), QPointF(15, 15));
}

// Works with the unit vector U along the arrow and N across it, so From and To must differ, or Len
// is 0. From (8, 8) to (15.5, 8): Len = 7.5, U = (1, 0), N = (0, 1), and the head's corners are
// (15.5, 8), (11.5, 11) and (11.5, 5).
void Arrow(QPainter& G, QPointF From, QPointF To, const QColor& Colour, double Width = 2.0) {
  G.setPen(QPen(Colour, Width, Qt::SolidLine, Qt::FlatCap));
  QPointF D = To - From;
  double Len = std::hypot(D.x(), D.y());
  QPointF U = D / Len, N(-U.y(), U.x());
  // The shaft stops 2.5 units before the tip, inside the 4-unit head, so its blunt end does not
  // show.
  G.drawLine(From, To - U * 2.5);
  G.setPen(Qt::NoPen);
  G.setBrush(Colour);
  QPolygonF Head{To, To - U * 4 + N * 3, To - U * 4 - N * 3};
  G.drawPolygon(Head);
}

void Page(QPainter& G, const QRectF& R, const QColor& Fill) {
  G.setPen(QPen(QColor(80, 80, 80), 1));
  G.setBrush(Fill);
  G.drawRect(R);
}

// White text needs a dark ground such as Disc, drawn first; both are centred on (8, 8). PixelSize
// counts grid units, as the painter's scale enlarges the font too.
void Letter(QPainter& G, const QString& Text, int PixelSize) {
  QFont F(QStringLiteral("DejaVu Sans"));
  F.setPixelSize(PixelSize);
  F.setBold(true);
  G.setFont(F);
  G.setPen(Qt::white);
  G.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, Text);
}

}  // namespace

QIcon ApplicationIcon() {
  return MakeIcon(
      [](QPainter& G) {
        // On the 32-unit grid this second scale restores the 16-unit coordinates, while the
        // pixmaps come out 32, 64 and 96 pixels wide.
        G.scale(2, 2);
        Page(G, QRectF(0.5, 0.5, 9, 7), QColor(250, 250, 250));
        Picture(G, QRectF(1.5, 1.5, 7, 5));
        Arrow(G, QPointF(4, 9), QPointF(9.5, 12.5), QColor(30, 110, 200), 1.4);
        Page(G, QRectF(6.5, 8.5, 9, 7), QColor(250, 250, 250));
        Picture(G, QRectF(7.5, 9.5, 7, 5));
      },
      32);
}

QIcon AddPicturesGlyph() {
  return MakeIcon([](QPainter& G) {
    Picture(G, QRectF(0.5, 1.5, 12, 9));
    Badge(G, QColor(40, 160, 40), true);
  });
}

QIcon RemovePicturesGlyph() {
  return MakeIcon([](QPainter& G) {
    Picture(G, QRectF(0.5, 1.5, 12, 9));
    Badge(G, QColor(210, 40, 40), false);
  });
}

QIcon ConvertGlyph() {
  return MakeIcon([](QPainter& G) {
    Page(G, QRectF(0.5, 0.5, 8, 9), QColor(255, 250, 220));
    Page(G, QRectF(7.5, 6.5, 8, 9), QColor(220, 240, 255));
    Arrow(G, QPointF(2.5, 11), QPointF(7, 14.5), QColor(30, 110, 200), 1.6);
    Arrow(G, QPointF(13.5, 5), QPointF(9, 1.5), QColor(30, 110, 200), 1.6);
  });
}

QIcon HelpGlyph() {
  return MakeIcon([](QPainter& G) {
    Disc(G, QColor(40, 110, 200));
    Letter(G, QStringLiteral("?"), 12);
  });
}

QIcon InfoGlyph() {
  return MakeIcon([](QPainter& G) {
    Disc(G, QColor(30, 140, 170));
    Letter(G, QStringLiteral("i"), 12);
  });
}

QIcon ExitGlyph() {
  return MakeIcon([](QPainter& G) {
    Door(G);
    Arrow(G, QPointF(8, 8), QPointF(15.5, 8), QColor(200, 40, 40), 1.8);
  });
}

QIcon AbortGlyph() {
  return MakeIcon([](QPainter& G) {
    Disc(G, QColor(200, 40, 40));
    G.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    G.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
    G.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
  });
}

QIcon CloseGlyph() { return MakeIcon(Door); }

QIcon OkGlyph() {
  return MakeIcon([](QPainter& G) {
    G.setPen(QPen(QColor(30, 150, 40), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    G.setBrush(Qt::NoBrush);
    QPolygonF Tick{QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)};
    G.drawPolyline(Tick);
  });
}

QIcon FolderGlyph() {
  return MakeIcon([](QPainter& G) {
    G.setPen(QPen(QColor(150, 110, 20), 1));
    G.setBrush(QColor(240, 200, 80));
    QPolygonF Back{QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5), QPointF(14.5, 5), QPointF(14.5, 13.5),
                   QPointF(1.5, 13.5)};
    G.drawPolygon(Back);
    G.setBrush(QColor(250, 220, 120));
    QPolygonF Front{QPointF(1.5, 13.5), QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(14.5, 13.5)};
    G.drawPolygon(Front);
  });
}

}  // namespace kw
