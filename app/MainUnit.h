// TAAForm: the main window. The user collects picture files in the list, chooses the target
// format and folder, and starts a conversion run, which the window shows in the status window.
#pragma once

#include <QListWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/ConversionRun.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace kw {

class TAboutForm;
class TJPEGCompressionDlg;
class TDirectoryEdit;
class TOpenPictureDialog;
class TPanel;
class TStatusBar;
class TStatusForm;

// The file list: accepts files dropped from a file manager.
class TFileListBox : public QListWidget {
public:
  explicit TFileListBox(QWidget* Parent);
  std::function<void(const QStringList&)> OnFilesDropped;

protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
};

class TAAForm : public QWidget, public TRunView {
public:
  // The designed client area and the smallest one (outer 409 x 323 and 409 x 232 minus the
  // designed frame of 8 x 27 pixels).
  static constexpr QSize kClientSize{401, 296};
  static constexpr QSize kMinimumClientSize{401, 205};

  // Creates the window (FormCreate), then the status window and the About box, both hidden.
  explicit TAAForm(QWidget* Parent = nullptr);
  ~TAAForm() override;

  // Shows the JPEG compression dialog; false cancels the run. The window sets it to its
  // compression component; tests may replace it.
  std::function<bool(QWidget* Parent, int& Quality, bool& Progressive)> OnAskJPEGSettings;

  // Appends files to the list as the open dialog's OK does: the dialog's next start folder
  // becomes the first file's folder, then the buttons are updated.
  void AddFiles(const QStringList& Files);
  QStringList FileNames() const;
  bool Running() const { return FRunning; }
  // How many files a run converts at once: one per core, unless a test says otherwise.
  void SetJobs(int Jobs) { FJobs = Jobs; }

  // Handlers.
  void ConvertPicsBtnClick();
  void HelpBtnClick();
  void InfoBtnClick();
  void ExitBtnClick();
  void AddPicsBtnClick();
  void DelPicsBtnClick();
  void FilenameListBoxClick();
  void FileNameListBoxPanelResize();

  // Controls.
  TPanel* Panel2() const { return FPanel2; }
  QComboBox* FilterComboBox() const { return FFilterComboBox; }
  TDirectoryEdit* DirectoryEdit() const { return FDirectoryEdit; }
  QPushButton* ConvertPicsBtn() const { return FConvertPicsBtn; }
  QPushButton* HelpBtn() const { return FHelpBtn; }
  QPushButton* InfoBtn() const { return FInfoBtn; }
  QPushButton* ExitBtn() const { return FExitBtn; }
  TPanel* FileNameListBoxPanel() const { return FFileNameListBoxPanel; }
  QPushButton* AddPicsBtn() const { return FAddPicsBtn; }
  QPushButton* DelPicsBtn() const { return FDelPicsBtn; }
  TFileListBox* FilenameListBox() const { return FFilenameListBox; }
  TStatusBar* StatusBar1() const { return FStatusBar1; }
  TOpenPictureDialog& OpenPictureDialog() const { return *FOpenPictureDialog; }
  TStatusForm* StatusForm() const { return FStatusForm.get(); }
  TAboutForm* AboutForm() const { return FAboutForm.get(); }
  TJPEGCompressionDlg& JPEGCompressionDlg() const { return *FJPEGCompressionDlg; }

  // TRunView: what the run writes goes into the status window.
  void SetCloseButtonVisible(bool Visible) override;
  void ClearLog() override;
  void AddLogLine(const std::string& Line) override;
  void SetProgressMax(int Max) override;
  void SetProgress(int Position) override;
  void SetPanelText(int Panel, const std::string& Text) override;
  void ShowStatus() override;
  void ProcessMessages() override;
  bool CancelRequested() const override { return FCancelRun; }
  bool AskJPEGSettings(int& Quality, bool& Progressive) override;
  void WaitUntil(const std::function<bool()>& Ready) override;
  void Wake() override;

protected:
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  void FormCreate();
  void UpdateButtons();
  void SetRunning(bool Running);
  void LayoutPanels();

  bool FCancelRun = false;
  bool FRunning = false;
  int FJobs = DefaultJobs();
  bool FPlaced = false;

  TPanel* FPanel2;
  QLabel* FLabel2;
  QComboBox* FFilterComboBox;
  QLabel* FLabel3;
  TDirectoryEdit* FDirectoryEdit;
  QPushButton* FConvertPicsBtn;
  QPushButton* FHelpBtn;
  QPushButton* FInfoBtn;
  QPushButton* FExitBtn;
  TPanel* FFileNameListBoxPanel;
  QPushButton* FAddPicsBtn;
  QPushButton* FDelPicsBtn;
  QLabel* FLabel1;
  TFileListBox* FFilenameListBox;
  TStatusBar* FStatusBar1;
  std::unique_ptr<TOpenPictureDialog> FOpenPictureDialog;
  std::unique_ptr<TStatusForm> FStatusForm;
  std::unique_ptr<TAboutForm> FAboutForm;
  // The compression settings live as long as the window, so the next JPEG run starts from them.
  std::unique_ptr<TJPEGCompressionDlg> FJPEGCompressionDlg;
};

}  // namespace kw
