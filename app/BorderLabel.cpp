/*
 * Paints outlined text on a plain widget. The setters store a value and request a repaint; nothing
 * is drawn until paintEvent, which fills the background, finds the vertical position and draws.
 * DoDrawText serves both to measure and to draw, so both use the same flags.
 */
#include "app/BorderLabel.h"

#include <QPainter>

namespace kw {

TBorderLabel::TBorderLabel(QWidget* Parent) : QWidget(Parent) {}

void TBorderLabel::SetCaption(const QString& Value) {
  FCaption = Value;
  update();
}
void TBorderLabel::SetBorderColor(const QColor& Value) {
  if (FBorderColor == Value) return;
  FBorderColor = Value;
  update();
}
void TBorderLabel::SetAlignment(Qt::Alignment Value) {
  // Vertical bits are dropped, because the vertical position comes from FLayout.
  FAlignment = Value & Qt::AlignHorizontal_Mask;
  update();
}
void TBorderLabel::SetLayout(TTextLayout Value) {
  FLayout = Value;
  update();
}
void TBorderLabel::SetWordWrap(bool Value) {
  FWordWrap = Value;
  update();
}
void TBorderLabel::SetShowAccelChar(bool Value) {
  FShowAccelChar = Value;
  update();
}
void TBorderLabel::SetTransparent(bool Value) {
  FTransparent = Value;
  update();
}
// An invalid FColor means that none was set. The palette is asked on each call, so later palette
// changes take effect.
QColor TBorderLabel::Color() const { return FColor.isValid() ? FColor : palette().color(QPalette::Window); }
void TBorderLabel::SetColor(const QColor& Value) {
  FColor = Value;
  update();
}

int TBorderLabel::TextFlags() const {
  int Flags = Qt::TextExpandTabs | Qt::AlignTop;
  if (FWordWrap) Flags |= Qt::TextWordWrap;
  Flags |= FAlignment.testFlag(Qt::AlignRight)     ? Qt::AlignRight
           : FAlignment.testFlag(Qt::AlignHCenter) ? Qt::AlignHCenter
                                                   : Qt::AlignLeft;
  // Without accelerators an "&" is an ordinary character.
  if (FShowAccelChar) Flags |= Qt::TextShowMnemonic;
  return Flags;
}

QRect TBorderLabel::DoDrawText(QPainter& G, QRect R, int Flags, bool Measure) const {
  QString Text = FCaption;
  if (Measure) {
    // An empty text would have no height. A space gives one line's height, as it does for a lone
    // "&", which only marks an accelerator.
    if (Text.isEmpty() || (FShowAccelChar && Text == QLatin1String("&"))) Text = QStringLiteral(" ");
    return G.boundingRect(R, Flags, Text);
  }
  const QPalette& P = palette();
  auto At = [&](int Dx, int Dy, const QColor& C) {
    G.setPen(C);
    G.drawText(R.translated(Dx, Dy), Flags, Text);
  };
  if (isEnabled()) {
    // The border copies go first, as the text in its own colour must cover their middle.
    for (auto [Dx, Dy] : {std::pair{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}) At(Dx, Dy, FBorderColor);
    At(0, 0, P.color(QPalette::WindowText));
  } else {
    const QColor Shadow = P.color(QPalette::Disabled, QPalette::Dark);
    for (auto [Dx, Dy] : {std::pair{1, -1}, {-1, -1}, {-1, 1}}) At(Dx, Dy, Shadow);
    // Only this copy lies to the lower right. Light there against shadow on the other diagonals
    // gives the engraved look.
    At(1, 1, P.color(QPalette::Disabled, QPalette::Light));
    At(0, 0, P.color(QPalette::Disabled, QPalette::Button));
  }
  return R;
}

void TBorderLabel::paintEvent(QPaintEvent*) {
  QPainter G(this);
  // Set before measuring, since the text height depends on the painter's font.
  G.setFont(font());
  QRect R = rect();
  if (!FTransparent) G.fillRect(R, Color());
  const int Flags = TextFlags();
  if (FLayout != tlTop) {
    QRect Text = DoDrawText(G, R, Flags, true);
    // With a height of 45 and text 31 high, 14 pixels are free: centred text moves down 7, bottom
    // text 14. Text higher than the widget makes this negative and moves up.
    int Free = R.height() - Text.height();
    R.translate(0, FLayout == tlCenter ? Free / 2 : Free);
  }
  DoDrawText(G, R, Flags, false);
}

}  // namespace kw
