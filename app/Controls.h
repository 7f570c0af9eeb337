// Small controls the windows are built from, with the behaviour the windows were designed for:
// a panel with a raised edge and a resize event, a status bar of fixed-width panels, and a
// progress bar whose range may be empty (0 to 0).
#pragma once

#include <QFrame>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QSizeGrip;

namespace kw {

class TPanel : public QFrame {
public:
  explicit TPanel(QWidget* Parent);
  std::function<void()> OnResize;
  // Moves and sizes the panel and lets its children follow at once (a hidden widget gets its
  // resize event only when it is shown).
  void SetBounds(const QRect& Bounds);

protected:
  void resizeEvent(QResizeEvent* Event) override;
};

class TStatusBar : public QWidget {
public:
  static constexpr int kHeight = 19;
  explicit TStatusBar(QWidget* Parent);
  // Panel widths from the left; the last panel, if given as -1, takes the rest.
  void SetPanels(std::vector<int> Widths);
  int PanelCount() const { return static_cast<int>(FWidths.size()); }
  QString PanelText(int Panel) const;
  void SetPanelText(int Panel, const QString& Text);
  QRect PanelRect(int Panel) const;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  std::vector<int> FWidths;
  std::vector<QString> FTexts;
  QSizeGrip* FGrip;
};

class TProgressBar : public QProgressBar {
public:
  explicit TProgressBar(QWidget* Parent);
  int Max() const { return FMax; }
  void SetMax(int Value);
  int Position() const { return FPosition; }
  void SetPosition(int Value);

private:
  void Apply();
  int FMax = 100, FPosition = 0;
};

// A label at (X, Y) as wide and high as its text.
QLabel* AutoSizeLabel(QWidget* Parent, const QString& Text, int X, int Y);

// A push button with a 16 x 16 glyph left of its caption.
QPushButton* GlyphButton(QWidget* Parent, const QString& Caption, const QIcon& Glyph, const QRect& Geometry);

}  // namespace kw
