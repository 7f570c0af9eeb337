// TStatusForm: the status window of a conversion run. A progress bar, a read-only log, three
// counters in the status bar and one button place: Cancel while a run goes on, Close afterwards
// (the Close button lies over the Cancel button; hiding it uncovers Cancel). Non-modal and
// resizable; it holds no state of the run, everything it shows is written into it by the run.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

class QPushButton;

namespace kw {

class TPanel;
class TProgressBar;
class TStatusBar;

class TStatusForm : public QWidget {
public:
  // The designed client area and the smallest one (outer 394 x 314 and 393 x 272 minus the
  // designed frame of 8 x 27 pixels).
  static constexpr QSize kClientSize{386, 287};
  static constexpr QSize kMinimumClientSize{385, 245};

  explicit TStatusForm(QWidget* Parent = nullptr);

  // What the Cancel button does: the main window sets its cancel flag here.
  std::function<void()> OnCancel;

  TStatusBar* StatusBar() const { return FStatusBar; }
  TPanel* ProgressBarPanel() const { return FProgressBarPanel; }
  TProgressBar* ProgressBar() const { return FProgressBar; }
  TPanel* MessagesMemoPanel() const { return FMessagesMemoPanel; }
  QPlainTextEdit* MessagesMemo() const { return FMessagesMemo; }
  TPanel* Panel1() const { return FPanel1; }
  QPushButton* CancelBtn() const { return FCancelBtn; }
  QPushButton* CloseBtn() const { return FCloseBtn; }

  // The log's lines, one string each.
  QStringList LogLines() const;

  void ProgressBarPanelResize();
  void MessagesMemoPanelResize() {}
  void CancelBtnClick();

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  void LayoutPanels();

  TStatusBar* FStatusBar;
  TPanel* FProgressBarPanel;
  TProgressBar* FProgressBar;
  TPanel* FMessagesMemoPanel;
  QPlainTextEdit* FMessagesMemo;
  TPanel* FPanel1;
  QPushButton* FCancelBtn;
  QPushButton* FCloseBtn;
};

}  // namespace kw
