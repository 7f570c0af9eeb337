// The main window driven as a user would: start-up state, adding and removing files, runs with
// their log, counters and progress, cancelling, the locked controls, sizes and resizing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <memory>

#include "app/AboutUnit.h"
#include "app/Controls.h"
#include "app/ConvertingUnit.h"
#include "app/DirectoryEdit.h"
#include "app/MainUnit.h"
#include "app/PictureDialog.h"
#include "app/Setup.h"
#include "platform/Bitmap.h"
#include "support/TestSupport.h"

using namespace kw;

namespace {

// Runs the real form against small files in a temporary folder. SetUp gives each test a fresh form
// that is already exposed; the tests then fill the list through AddFiles or a synthetic drop,
// choose format and folder, and press the start button. The click returns only when the run is
// over, so results are checked on the next line. To look or act in the middle of a run, a test
// hooks textChanged of the status window's log, which fires inside the run. The log lines and the
// three panels (successes, failures, total) are the main evidence.
class MainWindow : public testing::Test {
protected:
  void SetUp() override {
    Form = std::make_unique<TAAForm>();
    Form->show();
    // A fatal failure in SetUp keeps the test body from running, so no test clicks on a window
    // that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  }
  // TearDown runs before the fixture's members are destroyed, so the form is gone while the
  // temporary folder still exists.
  void TearDown() override { Form.reset(); }

  QString Name(const std::string& File) const { return QString::fromStdString(Utf8(Temp / File)); }

  // A small Windows bitmap the platform reads.
  QString GoodPicture(const std::string& File) const {
    // The pixels are never set, because the tests look at sizes, names and log lines and not at
    // colours.
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(4, 3);
    B.SaveToFile(Temp / File);
    return Name(File);
  }

  // Read-only stops typing but not setText, so the folder can be set without going through the
  // dialog.
  void SetTargetDir(const QString& Dir) { Form->DirectoryEdit()->setText(Dir); }
  void Start() { QTest::mouseClick(Form->ConvertPicsBtn(), Qt::LeftButton); }
  // A run logs two lines for a file, its start and its outcome, so k finished files give 2 * k
  // lines.
  QStringList Log() const { return Form->StatusForm()->LogLines(); }
  QString Panel(int i) const { return Form->StatusForm()->StatusBar()->PanelText(i); }

  kwtest::TTempDir Temp;
  std::unique_ptr<TAAForm> Form;
};

}  // namespace

TEST_F(MainWindow, StartsEmptyWithDesignedControls) {
  EXPECT_EQ(Form->windowTitle(), "Kolwerra");
  EXPECT_EQ(Form->size(), QSize(401, 296));
  EXPECT_EQ(Form->FilenameListBox()->count(), 0);
  EXPECT_FALSE(Form->ConvertPicsBtn()->isEnabled());
  EXPECT_FALSE(Form->DelPicsBtn()->isEnabled());
  EXPECT_FALSE(Form->CancelRequested());
  EXPECT_TRUE(Form->DirectoryEdit()->text().isEmpty());
  EXPECT_TRUE(Form->DirectoryEdit()->isReadOnly());
  EXPECT_EQ(Form->DirectoryEdit()->InitialDir(), ProgramDir());
  EXPECT_FALSE(Form->StatusForm()->isVisible());
  EXPECT_FALSE(Form->AboutForm()->isVisible());

  QComboBox* Combo = Form->FilterComboBox();
  ASSERT_EQ(Combo->count(), 6);
  EXPECT_EQ(Combo->itemText(0), "Bitmap (*.BMP)");
  EXPECT_EQ(Combo->itemText(1), "Jpeg (*.JPG)");
  EXPECT_EQ(Combo->itemText(2), "TrueVision Targa (*.TGA)");
  EXPECT_EQ(Combo->itemText(3), "PNG-Bild (*.PNG)");
  EXPECT_EQ(Combo->itemText(4), "TIFF-Bild (*.TIF)");
  EXPECT_EQ(Combo->itemText(5), "WebP-Bild (*.WEBP)");
  EXPECT_EQ(Combo->currentIndex(), 0);
  EXPECT_FALSE(Combo->isEditable());

  struct Control {
    QWidget* Widget;
    QRect Geometry;
    QString Caption;
  };
  // Geometry is relative to the parent: the list box at y 56 lies in a panel that itself starts at
  // y 105. The heights add up, 105 + 172 + 19 = 296 for the window and 56 + 108 + 8 = 172 for the
  // list panel, so a change to one row usually needs a change to another.
  const Control Controls[] = {
      {Form->Panel2(), {0, 0, 401, 105}, {}},
      {Form->FilterComboBox(), {64, 8, 241, 21}, {}},
      {Form->DirectoryEdit(), {88, 36, 217, 21}, {}},
      {Form->ConvertPicsBtn(), {8, 64, 297, 33}, "&Konvertierung starten"},
      {Form->HelpBtn(), {312, 8, 83, 25}, "&Hilfe"},
      {Form->InfoBtn(), {312, 40, 82, 25}, "&Info"},
      {Form->ExitBtn(), {312, 72, 81, 25}, "&Beenden"},
      {Form->FileNameListBoxPanel(), {0, 105, 401, 172}, {}},
      {Form->AddPicsBtn(), {8, 8, 185, 25}, "Bilder &hinzufügen"},
      {Form->DelPicsBtn(), {200, 8, 193, 25}, "Bilder &entfernen"},
      {Form->FilenameListBox(), {8, 56, 385, 108}, {}},  // the panel's resize gives 8 pixels below
      {Form->StatusBar1(), {0, 277, 401, 19}, {}},
  };
  for (const Control& C : Controls) {
    EXPECT_EQ(C.Widget->geometry(), C.Geometry) << C.Widget->metaObject()->className() << " " << C.Caption.toStdString();
    // Only push buttons have their caption compared; the & marks the shortcut letter and is part
    // of the text.
    if (auto* B = qobject_cast<QPushButton*>(C.Widget)) {
      EXPECT_EQ(B->text(), C.Caption);
    }
  }
  EXPECT_EQ(Form->StatusBar1()->PanelCount(), 0);

  // Tab order: list panel (list, add, remove), then the top panel.
  QWidget* Expected[] = {Form->FilenameListBox(), Form->AddPicsBtn(),   Form->DelPicsBtn(),
                         Form->ConvertPicsBtn(),  Form->ExitBtn(),      Form->InfoBtn(),
                         Form->HelpBtn(),         Form->FilterComboBox(), Form->DirectoryEdit()};
  for (size_t i = 1; i < std::size(Expected); ++i) {
    // Qt's focus chain is a ring that also passes through widgets that take no focus, so these and
    // hidden ones are skipped up to the next real stop. Disabled buttons still count, which
    // matters here because the convert and remove buttons start out disabled.
    QWidget* Next = Expected[i - 1]->nextInFocusChain();
    while (Next->focusPolicy() == Qt::NoFocus || !Next->isVisibleTo(Form.get())) Next = Next->nextInFocusChain();
    EXPECT_EQ(Next, Expected[i]) << "after tab stop " << i - 1;
  }
}

TEST_F(MainWindow, OpenDialogOffersTheFilterAndStartsInProgramDir) {
  TOpenPictureDialog& Dialog = Form->OpenPictureDialog();
  EXPECT_EQ(Dialog.Title, "Bilder auswählen");
  EXPECT_EQ(Dialog.InitialDir, ProgramDir());
  const QStringList Filters = FilterToNameFilters(Dialog.Filter);
  ASSERT_EQ(Filters.size(), 37);
  // A name filter is a description followed by the patterns in parentheses. This description has
  // parentheses of its own, hence the two groups.
  EXPECT_EQ(Filters[1], "Jpeg (*.JPG) (*.JPG *.JPEG)");
  EXPECT_EQ(Filters[32], "SGI Black/White Images (*.BW) (*.BW)");
  EXPECT_EQ(Filters[34], "HEIF-Bilder (*.HEIC) (*.HEIC *.HEIF)");
  // The string also ends with a bar, which must not turn into an extra empty filter in the count
  // above.
  EXPECT_TRUE(Dialog.Filter.endsWith("|*.JXL|"));

  // The dialog shows the descriptions only, allows several existing files and has the preview.
  auto D = Dialog.CreateDialog(Form.get());
  EXPECT_EQ(D->windowTitle(), "Bilder auswählen");
  EXPECT_EQ(D->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(QDir(D->directory()).absolutePath(), QDir(ProgramDir()).absolutePath());
  // This is the object name inside Qt's own file dialog, so the lookup depends on the dialog not
  // being a native one.
  auto* Types = D->findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(Types, nullptr);
  ASSERT_EQ(Types->count(), 37);
  EXPECT_EQ(Types->itemText(0), "Alle unterstützten Bildformate");
  EXPECT_EQ(Types->itemText(25), "Portable B&W Images (*.PBM)");
  ASSERT_NE(D->findChild<TPicturePreview*>("Preview"), nullptr);

  // The first entry holds the patterns of all others.
  QStringList All = Filters[0].section('(', 1).chopped(1).split(' ');
  // Section -1 takes the text after the last parenthesis, because descriptions can contain
  // parentheses too: "Jpeg (*.JPG) (*.JPG *.JPEG)" gives *.JPG and *.JPEG once the closing one is
  // chopped off.
  for (int i = 1; i < Filters.size(); ++i)
    for (const QString& P : Filters[i].section('(', -1).chopped(1).split(' ')) EXPECT_TRUE(All.contains(P)) << P.toStdString();
}

TEST_F(MainWindow, PreviewShowsPictureSizeOrNothing) {
  TPicturePreview Preview;
  Preview.ShowFile(GoodPicture("p.bmp"));
  EXPECT_EQ(Preview.SizeText(), "4 × 3 Pixel");
  EXPECT_EQ(Preview.Image().size(), QSize(4, 3));
  // The signature is right, but four bytes are too few for a bitmap header. The same preview still
  // holds the 4 x 3 picture, so the failed load must also clear the old image and its size text.
  kwtest::WriteFileBytes(Temp / "broken.bmp", {'B', 'M', 1, 2});
  Preview.ShowFile(Name("broken.bmp"));
  EXPECT_TRUE(Preview.Image().isNull());
  EXPECT_EQ(Preview.SizeText(), "(keine Vorschau)");
}

TEST_F(MainWindow, AddingAndRemovingFilesUpdatesTheButtons) {
  // None of these files exists: AddFiles takes the names as they are, and a missing file only
  // shows up as a failure in the run.
  const QStringList Files = {Name("1.bmp"), Name("2.bmp"), Name("3.bmp"), Name("4.bmp"), Name("5.bmp")};
  Form->AddFiles(Files);
  EXPECT_EQ(Form->FileNames(), Files);
  EXPECT_TRUE(Form->ConvertPicsBtn()->isEnabled());
  EXPECT_FALSE(Form->DelPicsBtn()->isEnabled());
  // Adding files moves the open dialog's start folder to the folder they came from.
  EXPECT_EQ(Form->OpenPictureDialog().InitialDir, QDir::toNativeSeparators(QString::fromStdString(Utf8(Temp.Path()))));

  // Ctrl-click entries 2 and 4, then remove them.
  QListWidget* List = Form->FilenameListBox();
  // visualItemRect gives viewport coordinates, so the clicks go to the viewport and not to the
  // list itself. Rows count from 0, and Ctrl adds the second entry without dropping the first.
  for (int Row : {1, 3})
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::ControlModifier, List->visualItemRect(List->item(Row)).center());
  EXPECT_TRUE(Form->DelPicsBtn()->isEnabled());
  QTest::mouseClick(Form->DelPicsBtn(), Qt::LeftButton);
  EXPECT_EQ(Form->FileNames(), (QStringList{Files[0], Files[2], Files[4]}));
  EXPECT_FALSE(Form->DelPicsBtn()->isEnabled());
  EXPECT_TRUE(Form->ConvertPicsBtn()->isEnabled());

  // Files already in the list are added again.
  Form->AddFiles({Files[0]});
  EXPECT_EQ(List->count(), 4);

  List->selectAll();
  EXPECT_TRUE(Form->DelPicsBtn()->isEnabled());
  Form->DelPicsBtnClick();
  EXPECT_EQ(List->count(), 0);
  EXPECT_FALSE(Form->DelPicsBtn()->isEnabled());
  EXPECT_FALSE(Form->ConvertPicsBtn()->isEnabled());
}

TEST_F(MainWindow, DroppedFilesAreAppended) {
  const QString Picture = GoodPicture("d.bmp");
  // A dropped folder adds its pictures and those of its subfolders, nothing else.
  std::filesystem::create_directory(Temp / "sub");
  const QString Inner = GoodPicture("sub/e.pcx.bmp");
  kwtest::WriteFileBytes(Temp / "notiz.txt", {'x'});
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(Picture), QUrl::fromLocalFile(QString::fromStdString(Utf8(Temp.Path()))),
                QUrl("https://example.org/x.bmp")});
  // An item view receives drag and drop events on its viewport. The enter event goes first, as in
  // a real drag, where a drop follows only an accepted enter.
  QWidget* Target = Form->FilenameListBox()->viewport();
  QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Target, &Enter);
  EXPECT_TRUE(Enter.isAccepted());
  QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Target, &Drop);
  // The picture appears twice, once from its own URL and once as content of the dropped folder,
  // since duplicates are kept. The text file is skipped.
  EXPECT_EQ(Form->FileNames(), (QStringList{Picture, Picture, Inner}));  // the web address is left out
  EXPECT_TRUE(Form->ConvertPicsBtn()->isEnabled());
}

TEST_F(MainWindow, RunLogsEveryFileAndCountsOutcomes) {
  kwtest::TTempDir Out;
  const QString Good = GoodPicture("gut.bmp");
  const QString Missing = Name("fehlt.bmp");
  // This file exists but no format claims its extension, so the run meets two kinds of failure: a
  // source that is absent and one that cannot be read.
  kwtest::WriteFileBytes(Temp / "bild.xyz", {1, 2, 3});
  const QString Unknown = Name("bild.xyz");
  Form->AddFiles({Good, Missing, Unknown});
  const QString Dir = QString::fromStdString(Utf8(Out.Path()));
  SetTargetDir(Dir);

  // Watch the run from inside: the controls are locked and the status window fills live.
  bool LockedDuringRun = true;
  // Stays -1 if the log is never seen with exactly three lines; the check for at least 0 then
  // fails.
  int ProgressAfterFirstFile = -1;
  QObject::connect(Form->StatusForm()->MessagesMemo(), &QPlainTextEdit::textChanged, Form.get(), [&] {
    // The flag is only ever combined with its old value, so one unlocked control at a single log
    // change is enough to leave it false.
    LockedDuringRun = LockedDuringRun && !Form->FilenameListBox()->isEnabled() && !Form->AddPicsBtn()->isEnabled() &&
                      !Form->DelPicsBtn()->isEnabled() && !Form->FilterComboBox()->isEnabled() &&
                      !Form->DirectoryEdit()->isEnabled() && !Form->ConvertPicsBtn()->isEnabled() &&
                      Form->StatusForm()->CloseBtn()->isHidden();
    // Three lines mean that the first file's outcome and the second file's start are logged.
    if (Log().size() == 3) ProgressAfterFirstFile = Form->StatusForm()->ProgressBar()->Position();
  });
  Start();

  const QStringList Expected = {
      "Starte Konvertierung von " + Good,    "Konvertierung nach " + Dir + "/gut.bmp erfolgreich",
      "Starte Konvertierung von " + Missing, "Konvertierung nach " + Dir + "/fehlt.bmp ist fehlgeschlagen",
      "Starte Konvertierung von " + Unknown, "Konvertierung nach " + Dir + "/bild.bmp ist fehlgeschlagen"};
  EXPECT_EQ(Log(), Expected);
  EXPECT_EQ(Panel(0), "Erfolgreich: 1");
  EXPECT_EQ(Panel(1), "Fehlgeschlagen: 2");
  EXPECT_EQ(Panel(2), "Gesamt: 3 (von 3)");
  EXPECT_TRUE(LockedDuringRun);
  // The bar counts finished files. The two failing files may finish before the good one, whose
  // lines come first: by then one or two files have been counted.
  EXPECT_GE(ProgressAfterFirstFile, 0);
  EXPECT_LE(ProgressAfterFirstFile, 1);
  // The maximum is the number of files less one: 3 files give 2, and the single file of the second
  // run gives 0. Position n - 1 thus stands for n finished files, and the bar is back at 0 after
  // the run.
  EXPECT_EQ(Form->StatusForm()->ProgressBar()->Max(), 2);
  EXPECT_EQ(Form->StatusForm()->ProgressBar()->Position(), 0);
  EXPECT_TRUE(Form->StatusForm()->isVisible());
  EXPECT_FALSE(Form->StatusForm()->CloseBtn()->isHidden());
  EXPECT_TRUE(std::filesystem::exists(Out / "gut.bmp"));
  EXPECT_FALSE(std::filesystem::exists(Out / "bild.bmp"));

  // Everything is usable again; the list keeps its entries.
  EXPECT_TRUE(Form->FilenameListBox()->isEnabled());
  EXPECT_TRUE(Form->AddPicsBtn()->isEnabled());
  EXPECT_TRUE(Form->FilterComboBox()->isEnabled());
  EXPECT_TRUE(Form->DirectoryEdit()->isEnabled());
  EXPECT_TRUE(Form->ConvertPicsBtn()->isEnabled());
  // The remove button follows the selection, so it stays disabled after the run while nothing is
  // selected.
  EXPECT_FALSE(Form->DelPicsBtn()->isEnabled());
  EXPECT_EQ(Form->FilenameListBox()->count(), 3);

  // A second run starts with a fresh log.
  Form->FilenameListBox()->selectAll();
  // Only selected entries are removed, hence selectAll first; otherwise the old three files would
  // run again.
  Form->DelPicsBtnClick();
  Form->AddFiles({Good});
  Start();
  EXPECT_EQ(Log(), (QStringList{Expected[0], Expected[1]}));
  EXPECT_EQ(Panel(2), "Gesamt: 1 (von 1)");
  EXPECT_EQ(Form->StatusForm()->ProgressBar()->Max(), 0);
}

TEST_F(MainWindow, TargetsGoBesideTheSourceWithoutTargetDir) {
  // Only the last extension is replaced, so the dot inside the name stays. The new one is lower
  // case, which makes it a different file from the source where the file system tells case apart.
  const QString Good = GoodPicture("Foto.Test.BMP");
  Form->AddFiles({Good});
  Start();
  EXPECT_EQ(Log().value(1), "Konvertierung nach " + Name("Foto.Test.bmp") + " erfolgreich");
}

TEST_F(MainWindow, CancelStopsAfterTheCurrentFile) {
  Form->SetJobs(1);  // one file in flight, so the run stops right after file k
  // With k = 4 the click comes during the last file, when nothing is left to stop, and the run
  // must still end normally with all four counted.
  for (int k : {1, 2, 4}) {
    QStringList Files;
    for (int i = 0; i < 4; ++i) Files << GoodPicture("c" + std::to_string(i) + ".bmp");
    // The list keeps its entries after a run, so without this the second round would start with
    // eight files and the total of 4 would be wrong.
    Form->FilenameListBox()->clear();
    Form->AddFiles(Files);
    SetTargetDir(QString::fromStdString(Utf8(Temp / "out")));
    std::filesystem::create_directories(Temp / "out");

    // Cancel is clicked while file k converts; the click is seen once that file is done.
    bool Posted = false;
    auto Hook = QObject::connect(Form->StatusForm()->MessagesMemo(), &QPlainTextEdit::textChanged, Form.get(), [&] {
      // File k is in progress when the log holds two lines for each of the k - 1 files before it
      // plus its own start line: for k = 2 that is 3. Posted stops a further signal at the same
      // count from queueing more clicks.
      if (Posted || Log().size() != 2 * k - 1) return;
      Posted = true;
      QPushButton* Cancel = Form->StatusForm()->CancelBtn();
      EXPECT_TRUE(Cancel->isVisible());
      // The clicks are queued so that they arrive through the run's own event processing and not
      // inside the log's change signal. There are two because a repeated cancel must have the same
      // effect as one.
      QMetaObject::invokeMethod(Cancel, [Cancel] { QTest::mouseClick(Cancel, Qt::LeftButton); }, Qt::QueuedConnection);
      QMetaObject::invokeMethod(Cancel, [Cancel] { QTest::mouseClick(Cancel, Qt::LeftButton); }, Qt::QueuedConnection);
    });
    Start();
    // The hook refers to k and Posted of this round, so it must be cut before they go out of
    // scope.
    QObject::disconnect(Hook);
    EXPECT_EQ(Panel(2), QString("Gesamt: %1 (von 4)").arg(k)) << k;
    EXPECT_EQ(Log().size(), 2 * k);
    EXPECT_FALSE(Form->StatusForm()->CloseBtn()->isHidden());
  }
}

TEST_F(MainWindow, StatusWindowClosedDuringRunComesBackNextRun) {
  Form->AddFiles({GoodPicture("a.bmp"), GoodPicture("b.bmp")});
  bool Closed = false;
  auto Hook = QObject::connect(Form->StatusForm()->MessagesMemo(), &QPlainTextEdit::textChanged, Form.get(), [&] {
    if (!Closed && Log().size() == 1) {
      // Set before close(), so that the window is closed only once, even if the log changes again
      // at one line.
      Closed = true;
      Form->StatusForm()->close();
    }
  });
  Start();
  QObject::disconnect(Hook);
  EXPECT_FALSE(Form->StatusForm()->isVisible());
  EXPECT_EQ(Panel(2), "Gesamt: 2 (von 2)");  // the run went on into the hidden window
  Start();
  EXPECT_TRUE(Form->StatusForm()->isVisible());
  // Two files with two lines each: the lines of the first run were cleared.
  EXPECT_EQ(Log().size(), 4);
}

TEST_F(MainWindow, KeepsMinimumSizeAndListMargins) {
  EXPECT_EQ(Form->minimumSize(), QSize(401, 205));  // outer 409 x 232
  Form->resize(600, 450);
  // Lets the event loop handle the pending resize before the child geometry is read.
  QTest::qWait(0);
  EXPECT_EQ(Form->FileNameListBoxPanel()->geometry(), QRect(0, 105, 600, 450 - 105 - 19));
  // The list takes the extra space in both directions: 600 - 16 = 584 wide and 450 - 105 - 19 - 56
  // - 8 = 262 high.
  EXPECT_EQ(Form->FilenameListBox()->geometry(), QRect(8, 56, 600 - 16, 450 - 105 - 19 - 56 - 8));
  EXPECT_EQ(Form->StatusBar1()->geometry(), QRect(0, 450 - 19, 600, 19));
  EXPECT_EQ(Form->ExitBtn()->geometry(), QRect(312, 72, 81, 25));  // the buttons stay where they are
  Form->resize(100, 100);
  QTest::qWait(0);
  // A request below the minimum is raised to it, which leaves the list 205 - 105 - 19 - 56 - 8 =
  // 17 pixels high.
  EXPECT_EQ(Form->size(), QSize(401, 205));
  EXPECT_EQ(Form->FilenameListBox()->geometry(), QRect(8, 56, 385, 205 - 105 - 19 - 56 - 8));
}

TEST_F(MainWindow, TargetFormatComboChoosesTheWriter) {
  const QString Good = GoodPicture("bild.bmp");
  Form->AddFiles({Good});
  SetTargetDir(QString::fromStdString(Utf8(Temp / "out")));
  std::filesystem::create_directory(Temp / "out");
  // Entry 2 is Targa; the choice decides both the writer and the extension of the target name.
  Form->FilterComboBox()->setCurrentIndex(2);
  Start();
  EXPECT_EQ(Log().value(1), "Konvertierung nach " + Name("out/bild.tga") + " erfolgreich");
  EXPECT_TRUE(std::filesystem::exists(Temp / "out" / "bild.tga"));
}

TEST_F(MainWindow, CancelledJPEGDialogShowsNoStatusWindow) {
  Form->AddFiles({GoodPicture("bild.bmp")});
  Form->FilterComboBox()->setCurrentIndex(1);
  int Asked = 0;
  // Stands in for the JPEG settings dialog, which would otherwise wait for a user; returning false
  // means cancelled.
  Form->OnAskJPEGSettings = [&](QWidget*, int&, bool&) {
    ++Asked;
    return false;
  };
  Start();
  EXPECT_LE(Asked, 1);
  EXPECT_FALSE(Form->StatusForm()->isVisible());
  EXPECT_TRUE(Log().isEmpty());
  // The panels are filled although the window never appears: no file was handled, but the total is
  // already known.
  EXPECT_EQ(Panel(2), "Gesamt: 0 (von 1)");
  EXPECT_TRUE(Form->ConvertPicsBtn()->isEnabled());
}
