/*
 * Builds the fixed-size compression dialog and computes its before and after pictures. Changes to
 * the controls go into FPreviewJPEG, which holds the current settings, and lead to UpdatePreview,
 * which decides whether a preview is due. A worker thread compresses a copy of the before picture
 * and posts the result to PreviewDone on the dialog's thread, so one preview runs at a time.
 * ShowJPEG supplies the image and must come before the dialog is run; closing writes the settings
 * back into that image.
 */
#include "writers/dialogs/JPEGCompressionDlgForm.h"

#include "platform/QtImage.h"

#include <cstring>
#include <optional>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>

#include "picture/BitmapTools.h"

namespace kw {

namespace {

constexpr int kClientWidth = 337;
// The panels are stacked, giving a client height of 121 + 194 + 41 = 356 pixels, or 162 with the
// preview area hidden.
constexpr int kTopHeight = 121, kPreviewHeight = 194, kButtonHeight = 41;

// The windows' design face: "MS Sans Serif" 8 point, 11 pixels high.
QFont DesignFont() {
  QFont F;
  F.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                 QStringLiteral("DejaVu Sans")});
  F.setPixelSize(11);
  F.setStyleHint(QFont::SansSerif);
  return F;
}

// "Arial" of a point size as a 96-dpi screen draws it.
QFont ArialFont(int PointSize) {
  QFont F;
  F.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  // Adding 36, half the divisor, rounds to the nearest pixel: 40 points give (3840 + 36) / 72 =
  // 53.
  F.setPixelSize((PointSize * 96 + 36) / 72);
  F.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
  return F;
}

QLabel* MakeLabel(QWidget* Parent, const QString& Text, int X, int Y) {
  auto* L = new QLabel(Text, Parent);
  // No layout manages these labels, so they must be sized to their text here; the constructor
  // later relies on Label3's width.
  L->adjustSize();
  L->move(X, Y);
  return L;
}

QFrame* MakePanel(QWidget* Parent, int X, int Y, int W, int H) {
  auto* P = new QFrame(Parent);
  P->setFrameStyle(QFrame::Panel | QFrame::Raised);
  P->setLineWidth(1);
  P->setGeometry(X, Y, W, H);
  return P;
}

// The size of a Windows-bitmap file of the picture (a 40-byte info header, the palette, the
// 4-byte aligned rows), as the bitmap writer writes it.
int64_t WindowsBitmapFileSize(const TBitmap& B) {
  // The 14 bytes are the file header in front of the info header. A 24-bit picture of 10 x 10
  // pixels has rows of 30 bytes padded to 32, which makes 54 + 320 = 374 bytes.
  return 14 + 40 + int64_t(B.Palette().size()) * 4 + int64_t(B.BytesPerScanLine()) * B.Height();
}

}  // namespace

// Walks once round the picture's border from the top left corner in steps of 6 pixels and records
// one triangle base per step; the caller adds the centre as third corner. For 60 x 60 pixels, 240
// / 6 = 40 steps give a hue step of 9, and the walk yields 41 triangles with hues from 99 to 459.
// Hues are not wrapped at 360 here. The border must measure at least 6 pixels, or the division is
// by zero.
std::vector<TFanTriangle> TestPictureFan(int W, int H) {
  std::vector<TFanTriangle> Fan;
  const int Step = 360 / ((2 * W + 2 * H) / 6);
  int Hue = 90, X = 0, Y = 0;
  // Directions: 0 right along the top, 1 down the right edge, 2 left along the bottom, 3 up the
  // left edge, 4 the last step, which does not move.
  for (int Direction = 0; Direction <= 4; ) {
    const int OldX = X, OldY = Y;
    switch (Direction) {
      // A step that would pass the edge is cut to end on the corner and turns the direction, so
      // the next triangle starts exactly there.
      case 0: X += 6; if (X >= W) X = W - 1, ++Direction; break;
      case 1: Y += 6; if (Y >= H) Y = H - 1, ++Direction; break;
      case 2: X -= 6; if (X <= 0) X = 0, ++Direction; break;
      case 3: Y -= 6; if (Y <= 0) Y = 0, ++Direction; break;
      default: ++Direction; break;
    }
    Hue += Step;
    Fan.push_back({Hue, X, Y, OldX, OldY});
  }
  return Fan;
}

QString SizeSavingText(double Percent) {
  // Uses the default locale's decimal sign: 93.456 reads "93,46 % kleiner" in German. The value is
  // negative when the compressed data is larger than the bitmap.
  return QLocale().toString(Percent, 'f', 2) + QStringLiteral(" % kleiner");
}

TCaptionPanel::TCaptionPanel(QWidget* Parent, QString Caption) : QFrame(Parent), FCaption(std::move(Caption)) {
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setLineWidth(2);
}

// In the after box an empty label lies over the panel until the first result arrives, so the
// caption shows through it until then.
void TCaptionPanel::paintEvent(QPaintEvent* Event) {
  QFrame::paintEvent(Event);
  if (FCaption.isEmpty()) return;
  QPainter P(this);
  P.drawText(contentsRect(), Qt::AlignCenter, FCaption);
}

void TJPEGCompressPrefsForm::BuildTestPicture(TJPEGImage& Image) {
  const int W = kPictureWidth, H = kPictureHeight;
  QImage Canvas(W, H, QImage::Format_RGB32);
  Canvas.fill(Qt::black);
  {
    // The painter lives in this inner block so that it has finished drawing before the pixels are
    // copied out below.
    QPainter P(&Canvas);
    P.setRenderHint(QPainter::Antialiasing, false);
    // Starts at 40 points and goes down a point at a time until the word is no wider than the
    // picture, stopping at 1.
    int Size = 40;
    QFont Font = ArialFont(Size);
    while (Size > 1 && QFontMetrics(Font).horizontalAdvance(QStringLiteral("Testbild")) > W) Font = ArialFont(--Size);
    P.setFont(Font);

    const QPoint Centre(W / 2, H / 2);
    for (const TFanTriangle& T : TestPictureFan(W, H)) {
      const TColor C = HSVToColor({T.Hue, 255, 255});
      // TColor keeps red in the lowest byte and blue in the third, so 0x0000FF is pure red.
      const QColor Colour(int(C & 0xFF), int(C >> 8 & 0xFF), int(C >> 16 & 0xFF));
      // The outline has the fill's colour, so the fan's last entry, whose two border points
      // coincide, still shows as a line to the centre.
      P.setPen(QPen(Colour, 0));
      P.setBrush(Colour);
      const QPoint Corners[3] = {{T.AfterX, T.AfterY}, {T.BeforeX, T.BeforeY}, Centre};
      P.drawPolygon(Corners, 3);
    }

    // White lettering with a black outline: four black copies offset diagonally, then white.
    const QFontMetrics M(Font);
    const QString Text = QStringLiteral("Testbild");
    // X and Y are the top left corner of the centred text. drawText expects the baseline, which is
    // why Write adds the ascent.
    const int X = W / 2 - M.horizontalAdvance(Text) / 2, Y = H / 2 - M.height() / 2;
    auto Write = [&](int Tx, int Ty, Qt::GlobalColor Colour) {
      P.setPen(Colour);
      P.drawText(Tx, Ty + M.ascent(), Text);
    };
    for (auto [Dx, Dy] : {std::pair{-1, 1}, {-1, -1}, {1, 1}, {1, -1}}) Write(X + Dx, Y + Dy, Qt::black);
    Write(X, Y, Qt::white);
  }
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(pf32bit);
  Bitmap.SetSize(W, H);
  // On a little-endian machine Format_RGB32 stores blue, green, red, 255, the byte order of a
  // pf32bit row. Going through both ScanLine functions keeps the copy independent of how either
  // side orders or pads its rows.
  for (int y = 0; y < H; ++y) std::memcpy(Bitmap.ScanLine(y), Canvas.constScanLine(y), size_t(W) * 4);
  Image.Assign(Bitmap);
}

TJPEGCompressPrefsForm::TJPEGCompressPrefsForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("JPEG-Kompression"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  // Set before the children are made, because their adjustSize calls measure the text in the font
  // they inherit from here.
  setFont(DesignFont());

  CompressionPanel = MakePanel(this, 0, 0, kClientWidth, kTopHeight);
  Label1 = MakeLabel(CompressionPanel, QStringLiteral("&Kompression:"), 16, 8);
  TrackBar = new QSlider(Qt::Horizontal, CompressionPanel);
  TrackBar->setGeometry(8, 24, 323, 33);
  TrackBar->setRange(0, 100);
  TrackBar->setTickInterval(1);
  TrackBar->setTickPosition(QSlider::TicksBelow);
  TrackBar->setPageStep(2);
  Label1->setBuddy(TrackBar);
  Label2 = MakeLabel(CompressionPanel, QStringLiteral("hohe Qualität,\ngroße Bilddatei"), 16, 56);
  Label3 = MakeLabel(CompressionPanel, QStringLiteral("niedrige Qualität,\nkleine Bilddatei"), 248, 56);
  Label3->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // Right-aligned and sized to its text, the label keeps its right edge under the slider's end.
  Label3->move(331 - Label3->width(), 56);
  PercentLabel = new QLabel(CompressionPanel);
  PercentLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  PercentLabel->setGeometry(96, 60, 145, 13);
  ProgressiveCheck = new QCheckBox(QStringLiteral("&Progressives Komprimieren"), CompressionPanel);
  ProgressiveCheck->adjustSize();
  ProgressiveCheck->move(16, 96);

  PreviewPanel = MakePanel(this, 0, kTopHeight, kClientWidth, kPreviewHeight);
  PreviewCheck = new QCheckBox(QStringLiteral("&Automatische Vorschau"), PreviewPanel);
  PreviewCheck->adjustSize();
  PreviewCheck->move(16, 12);
  PreviewBtn = new QPushButton(QStringLiteral("&Vorschau jetzt berechnen"), PreviewPanel);
  PreviewBtn->setGeometry(160, 8, 161, 25);
  // Buttons in a QDialog are auto-default, so Enter would press the one with the focus. Switching
  // that off here and on Cancel leaves Enter to OK.
  PreviewBtn->setAutoDefault(false);
  Panel5 = new TCaptionPanel(PreviewPanel);
  Panel5->setGeometry(38, 41, 97, 113);
  OrgImage = new QLabel(Panel5);
  // Must follow the panel's setGeometry: the 2-pixel frame leaves 93 x 109 of its 97 x 113 pixels.
  OrgImage->setGeometry(Panel5->contentsRect());
  Panel4 = new TCaptionPanel(PreviewPanel, QStringLiteral("Vorschau"));
  Panel4->setGeometry(200, 41, 97, 113);
  JPEGImage = new QLabel(Panel4);
  JPEGImage->setGeometry(Panel4->contentsRect());
  Label4 = MakeLabel(PreviewPanel, QStringLiteral("Vorher (unkomprimiert)"), 34, 157);
  Label5 = MakeLabel(PreviewPanel, QStringLiteral("Nachher (komprimiert)"), 198, 157);
  KBLabel = new QLabel(PreviewPanel);
  KBLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  KBLabel->setGeometry(200, 173, 97, 13);

  ButtonPanel = MakePanel(this, 0, kTopHeight + kPreviewHeight, kClientWidth, kButtonHeight);
  OKBtn = new QPushButton(QStringLiteral("&OK"), ButtonPanel);
  OKBtn->setGeometry(56, 8, 105, 25);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("&Abbrechen"), ButtonPanel);
  CancelBtn->setGeometry(176, 8, 99, 25);
  CancelBtn->setAutoDefault(false);

  setFixedSize(kClientWidth, kTopHeight + kPreviewHeight + kButtonHeight);
  setTabOrder(TrackBar, ProgressiveCheck);
  setTabOrder(ProgressiveCheck, CancelBtn);
  setTabOrder(CancelBtn, OKBtn);
  setTabOrder(OKBtn, PreviewCheck);
  setTabOrder(PreviewCheck, PreviewBtn);
  TrackBar->setFocus();

  // FormCreate
  ProgressiveCheck->setChecked(false);
  // The slider counts compression, not quality, so 30 here means quality 70.
  TrackBar->setValue(30);
  TrackBarChange();  // no preview yet: FShowPreview is still off
  FShowPreview = true;
  FUpdating = false;
  FPreviewRequested = false;
  // The check box is still unchecked, so this just enables the button and starts no preview.
  PreviewCheckClick();

  // The signals are connected after the initial values are set, so the setup above reaches the
  // handlers just through its direct calls.
  connect(TrackBar, &QSlider::valueChanged, this, [this] { TrackBarChange(); });
  connect(ProgressiveCheck, &QCheckBox::toggled, this, [this] { ProgressiveCheckClick(); });
  connect(PreviewCheck, &QCheckBox::toggled, this, [this] { PreviewCheckClick(); });
  connect(PreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // OK, Cancel, Escape and the close box all end in finished().
  connect(this, &QDialog::finished, this, [this] { FormClose(); });
}

TJPEGCompressPrefsForm::~TJPEGCompressPrefsForm() = default;

void TJPEGCompressPrefsForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Centres the client area in the part of the screen left free by task bars; the window frame is
  // not counted.
  if (QScreen* S = screen()) move(S->availableGeometry().center() - rect().center());
}

int TJPEGCompressPrefsForm::Quality() const { return 100 - TrackBar->value(); }
bool TJPEGCompressPrefsForm::Progressive() const { return ProgressiveCheck->isChecked(); }

void TJPEGCompressPrefsForm::ShowPicture(QLabel* Box, const TBitmap& Bitmap) {
  Box->setPixmap(QPixmap::fromImage(BitmapToImage(Bitmap)));
}

// Keeps a pointer to Image, which must outlive the dialog's closing because FormClose writes to
// it. FPreviewJPEG holds the full image just long enough to draw it at box size and then takes
// over that small picture. Previews therefore compress the small picture, and the percentage shown
// is the saving for it, not for the full image.
void TJPEGCompressPrefsForm::ShowJPEG(TJPEGImage& Image) {
  FSourceJPEG = &Image;
  FPreviewJPEG.Assign(Image);
  // The before picture: the image drawn to the before box's size.
  FBeforePicture.Clear();
  FBeforePicture.SetSize(kPictureWidth, kPictureHeight);
  TCanvas Canvas = FBeforePicture.Canvas();
  FPreviewJPEG.Draw(Canvas, TRect{0, 0, kPictureWidth, kPictureHeight});
  ShowPicture(OrgImage, FBeforePicture);
  FPreviewJPEG.Assign(FBeforePicture);
  // A bitmap carries no quality or progressive flag, so both are taken from Image again after the
  // assignment.
  FPreviewJPEG.SetCompressionQuality(Image.CompressionQuality());
  FPreviewJPEG.SetProgressiveEncoding(Image.ProgressiveEncoding());

  // Holds UpdatePreview back while both handlers run, so loading an image leads to one preview at
  // most instead of one per control.
  FUpdating = true;
  {
    // A control emits its signal just when its value changes. Blocking the signals and calling the
    // handlers by hand below runs each exactly once, also when the new value equals the old.
    const QSignalBlocker B1(TrackBar), B2(ProgressiveCheck);
    TrackBar->setValue(100 - FPreviewJPEG.CompressionQuality());
    ProgressiveCheck->setChecked(FPreviewJPEG.ProgressiveEncoding());
  }
  TrackBarChange();
  ProgressiveCheckClick();
  FUpdating = false;
  UpdatePreview();
}

void TJPEGCompressPrefsForm::SetShowPreview(bool Value) {
  if (Value == FShowPreview) return;
  FShowPreview = Value;
  PreviewPanel->setVisible(Value);
  const int Middle = Value ? kPreviewHeight : 0;
  ButtonPanel->move(0, kTopHeight + Middle);
  setFixedSize(kClientWidth, kTopHeight + Middle + kButtonHeight);
}

void TJPEGCompressPrefsForm::SetPreviewCodec(TPreviewCodec Codec) {
  FCodec = std::move(Codec);
  // A preview codec receives a quality but no progressive flag, so the box would have no effect;
  // an empty codec brings back JPEG and enables it again.
  ProgressiveCheck->setEnabled(!FCodec);
}

void TJPEGCompressPrefsForm::TrackBarChange() {
  // Stored even when no preview is due, because FormClose takes the final quality from
  // FPreviewJPEG.
  FPreviewJPEG.SetCompressionQuality(100 - TrackBar->value());
  PercentLabel->setText(QStringLiteral("%1%").arg(TrackBar->value()));
  UpdatePreview();
}

void TJPEGCompressPrefsForm::ProgressiveCheckClick() {
  FPreviewJPEG.SetProgressiveEncoding(ProgressiveCheck->isChecked());
  UpdatePreview();
}

// The button is for manual previews, so it is off while automatic ones are on. Checking the box
// asks for a preview at once; unchecking starts nothing.
void TJPEGCompressPrefsForm::PreviewCheckClick() {
  PreviewBtn->setEnabled(!PreviewCheck->isChecked());
  if (PreviewCheck->isChecked()) {
    FPreviewRequested = true;
    UpdatePreview();
  }
}

void TJPEGCompressPrefsForm::PreviewBtnClick() {
  // Lets UpdatePreview through once although the automatic preview is off.
  FPreviewRequested = true;
  UpdatePreview();
}

void TJPEGCompressPrefsForm::FormClose() {
  // Without a ShowJPEG call there is no image to write to. Cancelling comes through here as well,
  // so the caller cannot tell from the image alone how the dialog was closed.
  if (!FSourceJPEG) return;
  FSourceJPEG->SetCompressionQuality(FPreviewJPEG.CompressionQuality());
  FSourceJPEG->SetProgressiveEncoding(FPreviewJPEG.ProgressiveEncoding());
}

void TJPEGCompressPrefsForm::UpdatePreview() {
  // A request that arrives while the preview area is hidden or FUpdating is set is not lost:
  // FPreviewRequested stays on until a later call gets past this line. The flag is cleared next,
  // so each click gives one preview.
  if (!FShowPreview || !(FPreviewRequested || PreviewCheck->isChecked()) || FUpdating) return;
  FPreviewRequested = false;
  FPreviewJPEG.SetCompressionQuality(100 - TrackBar->value());
  FPreviewJPEG.SetProgressiveEncoding(ProgressiveCheck->isChecked());
  // One preview at a time; a request meanwhile is computed with the newest settings afterwards.
  if (FPreviewBusy) FPreviewAgain = true;
  else StartPreview();
}

// Must run on the dialog's thread with no preview under way: UpdatePreview checks FPreviewBusy
// first, and PreviewDone clears it first.
void TJPEGCompressPrefsForm::StartPreview() {
  FPreviewBusy = true;
  // Successive previews alternate between decoding with smoothing on and off.
  FPreviewJPEG.SetSmoothing(!FPreviewJPEG.Smoothing());
  if (FPreviewThread.joinable()) FPreviewThread.join();  // done: its result has arrived
  // The picture, settings and codec are captured by value, so moving the slider meanwhile does not
  // disturb the running computation. The worker uses the form itself just as the target for the
  // posted call.
  FPreviewThread = std::jthread([this, Before = FBeforePicture, Quality = FPreviewJPEG.CompressionQuality(),
                                 Progressive = FPreviewJPEG.ProgressiveEncoding(),
                                 Smoothing = FPreviewJPEG.Smoothing(), Codec = FCodec] {
    std::optional<TBitmap> After;
    double Saved = 0;
    try {
      if (Codec) {  // another target's codec (WebP) previews its own result and size
        After.emplace();
        const double C = double(Codec(Before, Quality, *After));
        const double U = double(WindowsBitmapFileSize(Before));
        // Share of the uncompressed size that is saved: 20000 bytes against 5000 give 75.
        Saved = (U - C) / U * 100;
        // Widgets may be touched just on the GUI thread, so the result is queued to it instead of
        // being shown from here.
        QMetaObject::invokeMethod(
            this, [this, After = std::move(After), Saved] { PreviewDone(&*After, Saved); }, Qt::QueuedConnection);
        return;
      }
      TJPEGImage Jpeg;
      // Starts with the opposite flag so that the later SetSmoothing is a real change; setting the
      // same value twice would not switch anything.
      Jpeg.SetSmoothing(!Smoothing);
      Jpeg.Assign(Before);
      Jpeg.SetCompressionQuality(Quality);
      Jpeg.SetProgressiveEncoding(Progressive);
      Jpeg.Compress();
      // Switching the smoothing flag drops the assigned bitmap, so the after box shows the
      // decoded data with its artefacts.
      Jpeg.SetSmoothing(Smoothing);
      After.emplace();
      After->Assign(Jpeg);
      const double U = double(WindowsBitmapFileSize(Before));
      Saved = (U - double(Jpeg.Data().size())) / U * 100;
    } catch (const std::exception&) {
      // After may already hold an empty bitmap when the exception comes, so it is reset to make
      // PreviewDone receive null. The call is still posted, because otherwise FPreviewBusy would
      // stay on and no further preview could start.
      After.reset();  // the preview stays as it was
    }
    // The dialog outlives this thread (its destructor joins it), and Qt drops the call if the
    // dialog goes before the call is delivered.
    QMetaObject::invokeMethod(
        this, [this, After = std::move(After), Saved] { PreviewDone(After ? &*After : nullptr, Saved); },
        Qt::QueuedConnection);
  });
}

// Runs on the dialog's thread for successes and failures alike; a null After leaves the old
// picture and percentage in place.
void TJPEGCompressPrefsForm::PreviewDone(const TBitmap* After, double SavedPercent) {
  FPreviewBusy = false;
  if (After) {
    ShowPicture(JPEGImage, *After);
    KBLabel->setText(SizeSavingText(SavedPercent));
    update();
  }
  // However many requests came in while the worker was busy, they end in one more run, which reads
  // the current settings from FPreviewJPEG.
  if (FPreviewAgain) {
    FPreviewAgain = false;
    StartPreview();
  }
}

// Call it on the dialog's thread. PreviewDone arrives as a queued event, so events must be
// processed while waiting or FPreviewBusy would never be cleared. If a further run was requested,
// PreviewDone sets the flag again through StartPreview, and the wait covers that run too.
void TJPEGCompressPrefsForm::WaitForPreview() {
  while (FPreviewBusy) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace kw
