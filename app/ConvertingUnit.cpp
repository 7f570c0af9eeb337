/*
 * Builds the status window of a run and keeps its parts in place without Qt layouts. Each change
 * of the window's size goes through LayoutPanels, which gives the status bar and the three panels
 * their bounds; each panel's OnResize callback then fits the controls inside it. The run's data is
 * written in from outside, and the Cancel button only passes its click on to OnCancel.
 */
#include "app/ConvertingUnit.h"

#include <QPushButton>
#include <QTextBlock>

#include "app/Controls.h"
#include "app/Glyphs.h"

namespace kw {

namespace {
// A child that keeps its designed distances to all four sides of its parent when that resizes.
void Anchor(QWidget* Child, int Left, int Top, int Right, int Bottom) {
  // For the 386 x 194 log panel, distances 8, 8, 9, 9 give a log of 369 x 177, the size set in the
  // constructor.
  QWidget* P = Child->parentWidget();
  Child->setGeometry(Left, Top, P->width() - Left - Right, P->height() - Top - Bottom);
}
}  // namespace

TStatusForm::TStatusForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Status der Konvertierung"));
  // The window is still hidden, so Qt holds the resize event back until it is shown; its handler
  // needs panels that do not exist yet.
  resize(kClientSize);
  setMinimumSize(kMinimumClientSize);
  move(277, 213);

  // Form order: status bar, top panel, log panel, button panel; that is also the tab order.
  FStatusBar = new TStatusBar(this);
  FStatusBar->SetPanels({100, 120, -1});

  FProgressBarPanel = new TPanel(this);
  FProgressBar = new TProgressBar(FProgressBarPanel);
  FProgressBar->setGeometry(8, 8, 369, 17);
  FProgressBarPanel->OnResize = [this] { ProgressBarPanelResize(); };

  FMessagesMemoPanel = new TPanel(this);
  FMessagesMemo = new QPlainTextEdit(FMessagesMemoPanel);
  FMessagesMemo->setReadOnly(true);
  FMessagesMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  FMessagesMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FMessagesMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMessagesMemo->setGeometry(8, 8, 369, 177);
  FMessagesMemoPanel->OnResize = [this] {
    MessagesMemoPanelResize();
    Anchor(FMessagesMemo, 8, 8, 9, 9);
  };

  FPanel1 = new TPanel(this);
  FCancelBtn = GlyphButton(FPanel1, QStringLiteral("Abbrechen"), AbortGlyph(), QRect(8, 8, 369, 25));
  FCloseBtn = GlyphButton(FPanel1, QStringLiteral("Schließen"), CloseGlyph(), QRect(8, 8, 368, 25));
  FCloseBtn->raise();
  FPanel1->OnResize = [this] {
    Anchor(FCancelBtn, 8, 8, 9, 8);
    Anchor(FCloseBtn, 8, 8, 10, 8);
  };
  connect(FCancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(FCloseBtn, &QPushButton::clicked, this, [this] { close(); });

  setTabOrder(FMessagesMemo, FCloseBtn);
  setTabOrder(FCloseBtn, FCancelBtn);
  // Must come last: it uses all the panels, and their OnResize callbacks have to be set to fit the
  // children.
  LayoutPanels();
}

QStringList TStatusForm::LogLines() const {
  QStringList Lines;
  // An empty document still has one text block, which would otherwise come back as one empty line.
  if (FMessagesMemo->document()->isEmpty()) return Lines;
  for (QTextBlock B = FMessagesMemo->document()->begin(); B.isValid(); B = B.next()) Lines << B.text();
  return Lines;
}

void TStatusForm::ProgressBarPanelResize() {
  QWidget* P = FProgressBarPanel;
  // The left distance serves for all four sides: 386 x 33 gives a bar of 370 x 17.
  int Margin = FProgressBar->x();
  FProgressBar->resize(P->width() - 2 * Margin, P->height() - 2 * Margin);
}

void TStatusForm::CancelBtnClick() {
  // Looked up at the click, so OnCancel may be set or replaced after construction; while it is
  // empty the click does nothing.
  if (OnCancel) OnCancel();
}

void TStatusForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  LayoutPanels();
}

void TStatusForm::LayoutPanels() {
  // Top panel 33 high, button panel 41 high above the 19-pixel status bar, the log in between.
  const int W = width(), H = height();
  const int StatusTop = H - TStatusBar::kHeight;
  FStatusBar->setGeometry(0, StatusTop, W, TStatusBar::kHeight);
  FProgressBarPanel->SetBounds(QRect(0, 0, W, 33));
  FPanel1->SetBounds(QRect(0, StatusTop - 41, W, 41));
  // With a height of 287 the log gets 268 - 41 - 33 = 194; below 93 the difference would turn
  // negative, hence the floor of 0.
  FMessagesMemoPanel->SetBounds(QRect(0, 33, W, std::max(0, StatusTop - 41 - 33)));
}

}  // namespace kw
