/*
 * Small widgets and helper functions for windows laid out by pixel. The panel passes size changes
 * to a callback, the status bar computes and paints its own panels, and the progress bar maps its
 * own maximum and position onto Qt's range. The two functions at the end create a label and a
 * button in one call.
 */
#include "app/Controls.h"

#include <QLabel>
#include <QPainter>
#include <QSizeGrip>
#include <algorithm>

namespace kw {

TPanel::TPanel(QWidget* Parent) : QFrame(Parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
}

void TPanel::SetBounds(const QRect& Bounds) {
  setGeometry(Bounds);
  // Called even if the size is unchanged or the widget is hidden, when Qt sends no resize event at
  // once. For a visible panel resizeEvent may call it too, so the callback must bear being run
  // twice.
  if (OnResize) OnResize();
}

void TPanel::resizeEvent(QResizeEvent* Event) {
  QFrame::resizeEvent(Event);
  if (OnResize) OnResize();
}

TStatusBar::TStatusBar(QWidget* Parent) : QWidget(Parent), FGrip(new QSizeGrip(this)) {
  setFixedHeight(kHeight);
  FGrip->resize(FGrip->sizeHint().boundedTo(QSize(kHeight - 3, kHeight - 3)));
}

void TStatusBar::SetPanels(std::vector<int> Widths) {
  FWidths = std::move(Widths);
  // Keeps FTexts as long as FWidths, which the index checks rely on. Earlier texts are lost.
  FTexts.assign(FWidths.size(), QString());
  update();
}

QString TStatusBar::PanelText(int Panel) const {
  return Panel >= 0 && Panel < PanelCount() ? FTexts[size_t(Panel)] : QString();
}

void TStatusBar::SetPanelText(int Panel, const QString& Text) {
  if (Panel < 0 || Panel >= PanelCount() || FTexts[size_t(Panel)] == Text) return;
  FTexts[size_t(Panel)] = Text;
  update(PanelRect(Panel));
}

// Panel must be a valid index. With widths 100 and 50, panel 1 starts at 100 and covers x 100 to
// 147, as QRect includes both corners; the next starts at 150.
QRect TStatusBar::PanelRect(int Panel) const {
  // Panels stand 2 pixels apart and below a 2-pixel top gap, like the classic status bar.
  int Left = 0;
  for (int i = 0; i < Panel; ++i) Left += FWidths[size_t(i)];
  int W = FWidths[size_t(Panel)];
  // A negative width means up to the size grip. It suits only the last panel, since later ones
  // would add it to their left edge.
  int Right = W < 0 ? width() - FGrip->width() : Left + W - 2;
  // The maximum keeps the panel one pixel wide when the window is too narrow.
  return QRect(QPoint(Left, 2), QPoint(std::max(Left, Right - 1), height() - 1));
}

void TStatusBar::paintEvent(QPaintEvent*) {
  QPainter G(this);
  const QPalette& P = palette();
  G.setPen(P.color(QPalette::Mid));
  G.drawLine(0, 0, width(), 0);
  G.setPen(P.color(QPalette::Light));
  G.drawLine(0, 1, width(), 1);
  for (int i = 0; i < PanelCount(); ++i) {
    QRect R = PanelRect(i);
    // Darker lines at the top and left with light ones at the bottom and right make the panel look
    // sunken.
    G.setPen(P.color(QPalette::Mid));
    G.drawLine(R.topLeft(), R.topRight());
    G.drawLine(R.topLeft(), R.bottomLeft());
    G.setPen(P.color(QPalette::Light));
    G.drawLine(R.bottomLeft(), R.bottomRight());
    G.drawLine(R.topRight(), R.bottomRight());
    G.setPen(P.color(QPalette::WindowText));
    G.drawText(R.adjusted(3, 1, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FTexts[size_t(i)]);
  }
}

void TStatusBar::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FGrip->move(width() - FGrip->width(), height() - FGrip->height());
}

TProgressBar::TProgressBar(QWidget* Parent) : QProgressBar(Parent) {
  setTextVisible(false);
  Apply();
}

void TProgressBar::SetMax(int Value) {
  FMax = Value;
  Apply();
}

void TProgressBar::SetPosition(int Value) {
  FPosition = Value;
  Apply();
}

void TProgressBar::Apply() {
  // An empty range (one file: 0 to 0) shows an empty bar; Qt would show its busy animation.
  int Max = std::max(FMax, 1);
  setRange(0, Max);
  // The stored position stays unclamped, so SetMax and SetPosition may come in either order.
  // Position 12 shows as 10 while the maximum is 10, and as 12 once it is raised to 20.
  setValue(std::clamp(FMax > 0 ? FPosition : 0, 0, Max));
}

QLabel* AutoSizeLabel(QWidget* Parent, const QString& Text, int X, int Y) {
  auto* L = new QLabel(Text, Parent);
  L->move(X, Y);
  L->adjustSize();
  return L;
}

QPushButton* GlyphButton(QWidget* Parent, const QString& Caption, const QIcon& Glyph, const QRect& Geometry) {
  auto* B = new QPushButton(Glyph, Caption, Parent);
  B->setIconSize(QSize(16, 16));
  B->setGeometry(Geometry);
  // Buttons in a dialog are auto-default otherwise and would take the Enter key when focused. A
  // caller that wants this calls setDefault.
  B->setAutoDefault(false);
  return B;
}

}  // namespace kw
