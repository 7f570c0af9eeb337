// TJPEGCompressPrefsForm: the window "JPEG-Kompression". A slider for the compression strength
// (position p means quality 100 - p), a progressive option, and a before-and-after preview of a
// test picture with the size saving. TJPEGCompressionDlg creates one for each Execute.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QString>
#include <thread>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/JPEGImage.h"
#include "writers/dialogs/JPEGCompressionDlg.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace kw {

// One triangle of the test picture's fan: its hue, the border point after the step, the one
// before it (the third corner is the centre).
struct TFanTriangle {
  int Hue;
  int AfterX, AfterY, BeforeX, BeforeY;
};

// The fan of a W x H test picture: a point walks clockwise along the border from (0, 0), six
// pixels a step, and the hue grows by 360 div ((2W + 2H) div 6) before each triangle, from 90.
std::vector<TFanTriangle> TestPictureFan(int W, int H);

// The text "%.2f %% kleiner" with the decimal separator of the user's locale.
QString SizeSavingText(double Percent);

// A box with a centred caption, which its child picture covers once it has one.
class TCaptionPanel : public QFrame {
public:
  explicit TCaptionPanel(QWidget* Parent, QString Caption = {});
  const QString& Caption() const { return FCaption; }

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  QString FCaption;
};

class TJPEGCompressPrefsForm : public QDialog {
public:
  // Runs FormCreate.
  explicit TJPEGCompressPrefsForm(QWidget* Parent = nullptr);
  ~TJPEGCompressPrefsForm() override;  // FormDestroy

  // The before box's size, which the test picture has.
  static constexpr int kPictureWidth = 93, kPictureHeight = 109;

  // Draws the test picture (a fan of coloured triangles with the outlined word "Testbild") and
  // lets Image take it over.
  static void BuildTestPicture(TJPEGImage& Image);
  // Shows Image in the before box and takes over its quality and progressive flag. Image must
  // outlive the dialog: closing the dialog leaves the dialog's settings in it.
  void ShowJPEG(TJPEGImage& Image);
  void SetShowPreview(bool Value);
  // Another format's compression for the after box (WebP): the dialog then previews that
  // format's result and size instead of JPEG's. Progressive does not apply to it.
  void SetPreviewCodec(TPreviewCodec Codec);
  bool ShowPreview() const { return FShowPreview; }
  // Quality and progressive flag as the controls show them.
  int Quality() const;
  bool Progressive() const;
  // Handles events until the preview being computed (on a worker thread) is shown.
  void WaitForPreview();

  // Controls, as designed.
  QFrame* CompressionPanel;
  QLabel* Label1;
  QSlider* TrackBar;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* PercentLabel;
  QCheckBox* ProgressiveCheck;
  QFrame* PreviewPanel;
  QCheckBox* PreviewCheck;
  QPushButton* PreviewBtn;
  TCaptionPanel* Panel5;
  QLabel* OrgImage;
  TCaptionPanel* Panel4;
  QLabel* JPEGImage;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* KBLabel;
  QFrame* ButtonPanel;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormClose();
  void TrackBarChange();
  void ProgressiveCheckClick();
  void PreviewCheckClick();
  void PreviewBtnClick();
  void UpdatePreview();
  // Compresses the before picture on a worker thread; PreviewDone shows the result.
  void StartPreview();
  void PreviewDone(const TBitmap* After, double SavedPercent);
  void ShowPicture(QLabel* Box, const TBitmap& Bitmap);

  TJPEGImage* FSourceJPEG = nullptr;
  TJPEGImage FPreviewJPEG;
  TBitmap FBeforePicture;  // what the before box shows
  TPreviewCodec FCodec;
  bool FShowPreview = false, FPreviewRequested = false, FUpdating = false;
  // A preview is being computed; another one was asked for meanwhile.
  bool FPreviewBusy = false, FPreviewAgain = false;
  std::jthread FPreviewThread;  // last: joined before anything else goes
};

}  // namespace kw
