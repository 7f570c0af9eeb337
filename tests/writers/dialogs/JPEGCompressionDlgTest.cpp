// The JPEG compression component and its dialog (driven with QTest on the offscreen platform),
// the test picture, and JPEG runs from the dialog and from the command line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/ConversionRun.h"
#include "picture/BitmapTools.h"
#include "platform/JPEGImage.h"
#include "support/JpegFacts.h"
#include "support/PillowBatch.h"
#include "support/TestSupport.h"
#include "writers/dialogs/JPEGCompressionDlg.h"
#include "writers/dialogs/JPEGCompressionDlgForm.h"

using namespace kw;

namespace {

// One QApplication for the whole test program, unless another test file made one already.
class TQtEnvironment : public testing::Environment {
public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    FApp = std::make_unique<QApplication>(FArgc, FArgv);
  }
  void TearDown() override { FApp.reset(); }

private:
  int FArgc = 1;
  char FName[16] = "test_writers";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApp;
};
[[maybe_unused]] testing::Environment* const GQt = testing::AddGlobalTestEnvironment(new TQtEnvironment);

// Runs Act on the compression dialog once it is shown modally; Act must close it.
void WhenDialogShows(std::function<void(TJPEGCompressPrefsForm&)> Act) {
  auto* Timer = new QTimer;
  auto Tries = std::make_shared<int>(0);
  QObject::connect(Timer, &QTimer::timeout, [Timer, Tries, Act] {
    auto* Form = dynamic_cast<TJPEGCompressPrefsForm*>(QApplication::activeModalWidget());
    if (!Form && ++*Tries < 500) return;
    Timer->stop();
    Timer->deleteLater();
    if (Form) Act(*Form);
  });
  Timer->start(5);
}

enum TCloseBy { cbOK, cbCancel, cbCloseBox };

void CloseBy(TJPEGCompressPrefsForm& F, TCloseBy How) {
  switch (How) {
    case cbOK: QTest::mouseClick(F.OKBtn, Qt::LeftButton); break;
    case cbCancel: QTest::mouseClick(F.CancelBtn, Qt::LeftButton); break;
    case cbCloseBox: F.close(); break;
  }
}

// Opens the dialog, moves the slider to Position, sets the progressive box and closes it.
bool RunDialog(TJPEGCompressionDlg& Dlg, int Position, bool Progressive, TCloseBy How) {
  WhenDialogShows([=](TJPEGCompressPrefsForm& F) {
    F.TrackBar->setValue(Position);
    F.ProgressiveCheck->setChecked(Progressive);
    CloseBy(F, How);
  });
  return Dlg.Execute();
}

class TGermanLocale {
public:
  explicit TGermanLocale(QLocale L = QLocale(QLocale::German, QLocale::Germany)) { QLocale::setDefault(L); }
  ~TGermanLocale() { QLocale::setDefault(FOld); }

private:
  QLocale FOld;
};

}  // namespace

TEST(JPEGCompressionDlg, FirstDialogShowsTheDefaults) {
  TJPEGCompressionDlg Dlg;
  EXPECT_EQ(Dlg.JPEG(), nullptr);
  EXPECT_EQ(Dlg.StoredQuality(), 70);
  EXPECT_FALSE(Dlg.StoredProgressive());
  bool Seen = false;
  WhenDialogShows([&](TJPEGCompressPrefsForm& F) {
    Seen = true;
    EXPECT_EQ(F.windowTitle(), "JPEG-Kompression");
    EXPECT_EQ(F.size(), QSize(337, 356));
    EXPECT_EQ(F.TrackBar->value(), 30);
    EXPECT_EQ(F.PercentLabel->text(), "30%");
    EXPECT_FALSE(F.ProgressiveCheck->isChecked());
    EXPECT_FALSE(F.PreviewCheck->isChecked());
    EXPECT_TRUE(F.PreviewBtn->isEnabled());
    EXPECT_FALSE(F.OrgImage->pixmap().isNull());  // the test picture
    EXPECT_TRUE(F.JPEGImage->pixmap().isNull());
    EXPECT_EQ(F.Panel4->Caption(), "Vorschau");
    EXPECT_EQ(F.KBLabel->text(), "");
    EXPECT_TRUE(F.OKBtn->isDefault());
    // Tab order: slider, progressive box, Cancel, OK, automatic preview, preview button.
    const QWidget* Expected[] = {F.TrackBar, F.ProgressiveCheck, F.CancelBtn, F.OKBtn, F.PreviewCheck, F.PreviewBtn};
    for (int i = 0; i + 1 < 6; ++i) {
      QWidget* Next = Expected[i]->nextInFocusChain();
      while (!(Next->focusPolicy() & Qt::TabFocus)) Next = Next->nextInFocusChain();
      EXPECT_EQ(Next, Expected[i + 1]) << i;
    }
    CloseBy(F, cbCancel);
  });
  EXPECT_FALSE(Dlg.Execute());
  EXPECT_TRUE(Seen);
  EXPECT_TRUE(Dlg.OwnsJPEG());
  ASSERT_NE(Dlg.JPEG(), nullptr);
  EXPECT_EQ(Dlg.JPEG()->Width(), 93);
  EXPECT_EQ(Dlg.JPEG()->Height(), 109);
}

// OK, Cancel and the close box all leave the dialog's settings stored (AutoSetCompression on);
// only OK makes Execute return true. The next dialog opens with those settings.
TEST(JPEGCompressionDlg, EveryWayOfClosingKeepsTheSettings) {
  for (TCloseBy How : {cbOK, cbCancel, cbCloseBox}) {
    SCOPED_TRACE(int(How));
    TJPEGCompressionDlg Dlg;
    EXPECT_EQ(RunDialog(Dlg, 10, true, How), How == cbOK);
    EXPECT_EQ(Dlg.StoredQuality(), 90);
    EXPECT_TRUE(Dlg.StoredProgressive());
    EXPECT_EQ(Dlg.JPEG()->CompressionQuality(), 90);
    EXPECT_TRUE(Dlg.JPEG()->ProgressiveEncoding());
    int Reopened = -1;
    WhenDialogShows([&](TJPEGCompressPrefsForm& F) {
      Reopened = F.TrackBar->value();
      CloseBy(F, cbCancel);
    });
    Dlg.Execute();
    EXPECT_EQ(Reopened, 10);
  }
}

// Without AutoSetCompression, OK stores the dialog's settings but gives the image back its own;
// Cancel takes the image's, which closing the dialog set.
TEST(JPEGCompressionDlg, WithoutAutoSetTheImageKeepsItsSettingsOnOK) {
  TJPEGImage Image;
  Image.SetCompressionQuality(55);
  TJPEGCompressionDlg Dlg;
  Dlg.SetAutoSetCompression(false);
  Dlg.SetJPEG(&Image);
  EXPECT_FALSE(Dlg.OwnsJPEG());
  EXPECT_EQ(Dlg.StoredQuality(), 70);  // not read from the image
  TJPEGCompressPrefsForm::BuildTestPicture(Image);
  EXPECT_TRUE(RunDialog(Dlg, 40, true, cbOK));
  EXPECT_EQ(Dlg.StoredQuality(), 60);
  EXPECT_TRUE(Dlg.StoredProgressive());
  EXPECT_EQ(Image.CompressionQuality(), 70);
  EXPECT_FALSE(Image.ProgressiveEncoding());

  EXPECT_FALSE(RunDialog(Dlg, 20, false, cbCancel));
  EXPECT_EQ(Dlg.StoredQuality(), 80);
  EXPECT_EQ(Image.CompressionQuality(), 80);

  // With AutoSetCompression, assigning an image reads its settings.
  Dlg.SetAutoSetCompression(true);
  Image.SetCompressionQuality(33);
  Dlg.SetJPEG(&Image);
  EXPECT_EQ(Dlg.StoredQuality(), 33);
}

TEST(JPEGCompressionDlg, SliderEndsGiveBestAndLowestQuality) {
  TJPEGCompressionDlg Dlg;
  RunDialog(Dlg, 0, false, cbOK);
  EXPECT_EQ(Dlg.StoredQuality(), 100);
  RunDialog(Dlg, 100, false, cbOK);
  EXPECT_EQ(Dlg.StoredQuality(), 0);
  TJPEGImage J;
  Dlg.ApplySettings(J);
  TJPEGCompressPrefsForm::BuildTestPicture(J);
  EXPECT_EQ(kwtest::InspectJpeg(J.Data()).Tables.at(0), kwtest::LuminanceTable(1));
}

TEST(JPEGCompressionDlg, PreviewOnRequestAndAutomatic) {
  TGermanLocale German;
  TJPEGImage Image;
  TJPEGCompressPrefsForm::BuildTestPicture(Image);
  Image.SetCompressionQuality(70);
  TJPEGCompressPrefsForm F;
  F.ShowJPEG(Image);
  EXPECT_TRUE(F.JPEGImage->pixmap().isNull());

  QTest::mouseClick(F.PreviewBtn, Qt::LeftButton);
  F.WaitForPreview();  // computed on a worker thread
  EXPECT_FALSE(F.JPEGImage->pixmap().isNull());
  const QString First = F.KBLabel->text();
  EXPECT_TRUE(QRegularExpression("^\\d+,\\d\\d % kleiner$").match(First).hasMatch()) << First.toStdString();
  // Without automatic preview, moving the slider leaves the preview as it was.
  F.TrackBar->setValue(90);
  F.WaitForPreview();
  EXPECT_EQ(F.KBLabel->text(), First);

  F.PreviewCheck->setChecked(true);  // computes at once
  F.WaitForPreview();
  EXPECT_FALSE(F.PreviewBtn->isEnabled());
  const QString Strong = F.KBLabel->text();
  EXPECT_NE(Strong, First);
  F.TrackBar->setValue(0);
  F.WaitForPreview();
  EXPECT_NE(F.KBLabel->text(), Strong);
  const QString Best = F.KBLabel->text();
  F.ProgressiveCheck->setChecked(true);
  F.WaitForPreview();
  EXPECT_NE(F.KBLabel->text(), Best);

  F.SetShowPreview(false);
  EXPECT_EQ(F.size(), QSize(337, 162));
  EXPECT_FALSE(F.PreviewPanel->isVisibleTo(&F));
  F.SetShowPreview(true);
  EXPECT_EQ(F.size(), QSize(337, 356));
}

TEST(JPEGCompressionDlg, SizeSavingTextUsesTheLocale) {
  {
    TGermanLocale German;
    EXPECT_EQ(SizeSavingText(12.5), "12,50 % kleiner");
    EXPECT_EQ(SizeSavingText(-3.25), "-3,25 % kleiner");  // the JPEG is larger
    EXPECT_EQ(SizeSavingText(0), "0,00 % kleiner");
  }
  TGermanLocale English(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(SizeSavingText(12.5), "12.50 % kleiner");
}

TEST(JPEGCompressionDlg, TestPictureFanWalksTheBorder) {
  const std::vector<TFanTriangle> Fan = TestPictureFan(93, 109);
  // 16 steps along the top, 19 down, 16 back, 18 up, and the last step that does not move.
  ASSERT_EQ(Fan.size(), 70u);
  for (size_t i = 0; i < Fan.size(); ++i) EXPECT_EQ(Fan[i].Hue, 95 + 5 * int(i));
  auto Corner = [](const TFanTriangle& T) { return std::array{T.AfterX, T.AfterY, T.BeforeX, T.BeforeY}; };
  EXPECT_EQ(Corner(Fan[0]), (std::array{6, 0, 0, 0}));
  EXPECT_EQ(Corner(Fan[15]), (std::array{92, 0, 90, 0}));
  EXPECT_EQ(Corner(Fan[16]), (std::array{92, 6, 92, 0}));
  EXPECT_EQ(Corner(Fan[34]), (std::array{92, 108, 92, 108}));  // 114 became 108
  EXPECT_EQ(Corner(Fan[35]), (std::array{86, 108, 92, 108}));
  EXPECT_EQ(Corner(Fan[68]), (std::array{0, 0, 0, 6}));
  EXPECT_EQ(Corner(Fan[69]), (std::array{0, 0, 0, 0}));
  EXPECT_EQ(TestPictureFan(60, 60).front().Hue, 90 + 360 / 40);
}

TEST(JPEGCompressionDlg, TestPictureHasTheFanAndOutlinedLettering) {
  TJPEGImage Image;
  TJPEGCompressPrefsForm::BuildTestPicture(Image);
  TBitmap B;
  B.Assign(Image);
  ASSERT_EQ(B.Width(), 93);
  ASSERT_EQ(B.Height(), 109);
  const kwtest::TRGBAImage P = kwtest::ToRGBA(B);
  auto Is = [&](int x, int y, TColor C) {
    const uint8_t* Px = P.At(x, y);
    return Px[0] == (C & 0xFF) && Px[1] == (C >> 8 & 0xFF) && Px[2] == (C >> 16 & 0xFF);
  };
  // Near the border, each triangle's colour: the first (hue 95) at the top left, the one of
  // hue 95 + 5 * 20 on the right edge.
  EXPECT_TRUE(Is(3, 1, HSVToColor({95, 255, 255})));
  EXPECT_TRUE(Is(91, 27, HSVToColor({195, 255, 255})));
  // The fan's colours are never black or white; the lettering is white outlined in black, in
  // the middle.
  int White = 0, Black = 0, Outside = 0;
  for (int y = 0; y < 109; ++y)
    for (int x = 0; x < 93; ++x) {
      const bool W = Is(x, y, 0xFFFFFF), K = Is(x, y, 0);
      White += W, Black += K;
      if ((W || K) && (y < 30 || y > 79)) ++Outside;
      // every white pixel has black or white neighbours above and below
      if (W && x > 0 && y > 0 && x < 92 && y < 108) {
        const bool Edge = (Is(x - 1, y - 1, 0) || Is(x - 1, y - 1, 0xFFFFFF)) && (Is(x + 1, y + 1, 0) || Is(x + 1, y + 1, 0xFFFFFF));
        EXPECT_TRUE(Edge) << x << "," << y;
      }
    }
  EXPECT_GT(White, 40);
  EXPECT_GT(Black, White / 2);
  EXPECT_EQ(Outside, 0);
}

namespace {

// A run view whose JPEG question is the compression dialog, closed as a test says.
class TDialogRunView : public TRunView {
public:
  TJPEGCompressionDlg Dlg;
  std::function<void(TJPEGCompressPrefsForm&)> OnDialog;
  std::vector<std::string> Log;
  bool StatusShown = false;

  void SetCloseButtonVisible(bool) override {}
  void ClearLog() override { Log.clear(); }
  void AddLogLine(const std::string& Line) override { Log.push_back(Line); }
  void SetProgressMax(int) override {}
  void SetProgress(int) override {}
  void SetPanelText(int, const std::string&) override {}
  void ShowStatus() override { StatusShown = true; }
  void ProcessMessages() override {}
  bool CancelRequested() const override { return false; }
  bool AskJPEGSettings(int& Quality, bool& Progressive) override {
    WhenDialogShows(OnDialog);
    if (!Dlg.Execute()) return false;
    Quality = Dlg.StoredQuality();
    Progressive = Dlg.StoredProgressive();
    return true;
  }
};

void ExpectQuality50Progressive(const std::filesystem::path& File) {
  SCOPED_TRACE(File.string());
  const std::vector<uint8_t> Bytes = kwtest::ReadFileBytes(File);
  const kwtest::TJpegFacts F = kwtest::InspectJpeg(Bytes);
  EXPECT_EQ(F.FrameMarker, 0xC2);
  ASSERT_FALSE(F.Tables.empty());
  EXPECT_EQ(F.Tables[0], kwtest::LuminanceTable(50));
  EXPECT_TRUE(F.JFIF);
}

}  // namespace

TEST(ConvertToJPEG, RunAfterOKWritesWithTheDialogsSettings) {
  kwtest::TTempDir Out;
  TDialogRunView View;
  View.OnDialog = [](TJPEGCompressPrefsForm& F) {
    F.TrackBar->setValue(50);
    F.ProgressiveCheck->setChecked(true);
    CloseBy(F, cbOK);
  };
  const std::string Rgb = kwtest::TestData("jpeg/pil_sample_rgb.jpg").string();
  const std::string Cmyk = kwtest::TestData("jpeg/pil_sample_cmyk.jpg").string();
  TConversionRun Run(View, {Rgb, Cmyk}, Out.Path().string());
  Run.Run(*FindTargetFormat("jpg"));
  EXPECT_TRUE(View.StatusShown);
  EXPECT_EQ(Run.Successes(), 2);
  ExpectQuality50Progressive(Out / "pil_sample_rgb.jpg");
  ExpectQuality50Progressive(Out / "pil_sample_cmyk.jpg");
  // The colours survive: the written file decodes close to its source.
  auto Decoded = kwtest::DecodeAllWithPillow({Out / "pil_sample_cmyk.jpg", Cmyk});
  const kwtest::TRGBAImage& Written = Decoded[Out / "pil_sample_cmyk.jpg"];
  const kwtest::TRGBAImage& Source = Decoded[Cmyk];
  ASSERT_EQ(Written.Pixels.size(), Source.Pixels.size());
  double Sum = 0;
  for (size_t i = 0; i < Source.Pixels.size(); ++i) Sum += std::abs(int(Written.Pixels[i]) - int(Source.Pixels[i]));
  EXPECT_LT(Sum / double(Source.Pixels.size()), 12.0);
}

TEST(ConvertToJPEG, CancelledDialogWritesNothing) {
  kwtest::TTempDir Out;
  TDialogRunView View;
  View.OnDialog = [](TJPEGCompressPrefsForm& F) { CloseBy(F, cbCancel); };
  TConversionRun Run(View, {kwtest::TestData("jpeg/hopper.jpg").string()}, Out.Path().string());
  Run.Run(*FindTargetFormat("jpg"));
  EXPECT_FALSE(View.StatusShown);
  EXPECT_TRUE(View.Log.empty());
  EXPECT_TRUE(std::filesystem::is_empty(Out.Path()));
}

TEST(ConvertToJPEG, BatchModeWritesWithoutADisplay) {
  kwtest::TTempDir Out;
  std::string Output;
  const std::string Command = "env -u DISPLAY QT_QPA_PLATFORM= " + std::string(KOLWERRA_BINARY) +
                              " --to jpg --quality 50 --progressive --target-dir '" + Out.Path().string() + "' '" +
                              kwtest::TestData("jpeg/hopper_gray.jpg").string() + "'";
  ASSERT_EQ(kwtest::RunCommand(Command, &Output), 0) << Output;
  ExpectQuality50Progressive(Out / "hopper_gray.jpg");
}
