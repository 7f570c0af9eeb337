// TBorderLabel: a label whose text is drawn with a one-pixel outline in BorderColor (the text is
// drawn four times, shifted diagonally by one pixel, and then once in the font's colour on top).
// A disabled label is drawn engraved in the button shadow and highlight colours.
#pragma once

#include <QColor>
#include <QWidget>

namespace kw {

class TBorderLabel : public QWidget {
public:
  enum TTextLayout { tlTop, tlCenter, tlBottom };

  explicit TBorderLabel(QWidget* Parent = nullptr);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& Value);
  QColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(const QColor& Value);  // repaints
  Qt::Alignment Alignment() const { return FAlignment; }
  void SetAlignment(Qt::Alignment Value);  // left, right or centre
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // The background; by default the parent's window colour.
  QColor Color() const;
  void SetColor(const QColor& Value);

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  int TextFlags() const;
  // Draws Caption into R, or only measures it; returns the rectangle the text takes.
  QRect DoDrawText(QPainter& G, QRect R, int Flags, bool Measure) const;

  QString FCaption;
  QColor FBorderColor = Qt::white;
  QColor FColor;
  Qt::Alignment FAlignment = Qt::AlignLeft;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false, FShowAccelChar = true, FTransparent = false;
};

}  // namespace kw
