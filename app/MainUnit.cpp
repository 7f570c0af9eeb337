/*
 * Builds the main window and connects its file list, target choice and buttons to a conversion
 * run. Names enter the list through drops or the open dialog, both by way of AddFiles;
 * ConvertPicsBtnClick copies them into a TConversionRun, which gets the window itself as its view
 * and reports back through the TRunView methods. Events are handled while a run goes on, so
 * FRunning bars a second start and FCancelRun carries the wish to stop from the status window or
 * closeEvent to the run.
 */
#include "app/MainUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QUrl>

#include "app/AboutUnit.h"
#include "app/BatchSources.h"
#include "app/Controls.h"
#include "app/ConvertingUnit.h"
#include "app/DirectoryEdit.h"
#include "app/Glyphs.h"
#include "writers/dialogs/JPEGCompressionDlg.h"
#include "app/PictureDialog.h"
#include "app/Setup.h"

namespace kw {

namespace {

// List items 13 pixels high.
class TItemHeightDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), 13);
  }
};

// True when dropped data holds a local file or folder (checked while dragging, so folders are
// not walked yet).
bool HasLocalFiles(const QMimeData* Data) {
  if (!Data || !Data->hasUrls()) return false;
  for (const QUrl& U : Data->urls()) {
    const QFileInfo Info(U.toLocalFile());
    if (U.isLocalFile() && (Info.isFile() || Info.isDir())) return true;
  }
  return false;
}

// Local files among dropped data, and for a dropped folder the readable pictures in it and its
// subfolders; remote addresses are left out.
QStringList DroppedFiles(const QMimeData* Data) {
  QStringList Files;
  if (!Data || !Data->hasUrls()) return Files;
  for (const QUrl& U : Data->urls()) {
    if (!U.isLocalFile()) continue;
    const QFileInfo Info(U.toLocalFile());
    // A file dropped by itself is taken whatever its type; only a folder's contents are sifted.
    if (Info.isFile()) {
      Files << QDir::toNativeSeparators(U.toLocalFile());
    } else if (Info.isDir()) {
      for (const std::string& F : PicturesBelow(U.toLocalFile().toStdString()))
        Files << QDir::toNativeSeparators(QString::fromStdString(F));
    }
  }
  return Files;
}

}  // namespace

TFileListBox::TFileListBox(QWidget* Parent) : QListWidget(Parent) {
  setAcceptDrops(true);
  // Drag events arrive at the viewport, the inner widget that shows the items, so it has to accept
  // drops as well.
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
}

void TFileListBox::dragEnterEvent(QDragEnterEvent* Event) {
  if (HasLocalFiles(Event->mimeData())) Event->acceptProposedAction();
  else Event->ignore();
}

// The inherited handler would test the data against the list model's own types and refuse files,
// so the check is repeated for each move.
void TFileListBox::dragMoveEvent(QDragMoveEvent* Event) {
  if (HasLocalFiles(Event->mimeData())) Event->acceptProposedAction();
  else Event->ignore();
}

void TFileListBox::dropEvent(QDropEvent* Event) {
  const QStringList Files = DroppedFiles(Event->mimeData());
  // Can be empty although dragging was accepted, for example for a folder without readable
  // pictures.
  if (Files.isEmpty()) {
    Event->ignore();
    return;
  }
  Event->acceptProposedAction();
  if (OnFilesDropped) OnFilesDropped(Files);
}

TAAForm::TAAForm(QWidget* Parent)
    : QWidget(Parent),
      FOpenPictureDialog(std::make_unique<TOpenPictureDialog>()),
      FJPEGCompressionDlg(std::make_unique<TJPEGCompressionDlg>()) {
  // The target is looked up when the dialog is asked for, not here: the combo box does not exist
  // yet at this point.
  OnAskJPEGSettings = [this](QWidget* DialogParent, int& Quality, bool& Progressive) {
    // A WebP run previews WebP's result in the same dialog.
    const TTargetFormat* Target = FindTargetFormat(FFilterComboBox->currentData().toString().toStdString());
    // Set anew before each showing, also to an empty codec, so that a preview chosen for an
    // earlier target does not linger.
    FJPEGCompressionDlg->SetPreviewCodec(Target && Target->Preview ? TPreviewCodec(Target->Preview) : TPreviewCodec());
    if (!FJPEGCompressionDlg->Execute(DialogParent)) return false;
    Quality = FJPEGCompressionDlg->StoredQuality();
    Progressive = FJPEGCompressionDlg->StoredProgressive();
    return true;
  };
  setWindowTitle(QStringLiteral("Kolwerra"));
  setWindowIcon(ApplicationIcon());
  resize(kClientSize);
  setMinimumSize(kMinimumClientSize);

  // The list panel comes first in the tab order, then the top panel.
  FFileNameListBoxPanel = new TPanel(this);
  FAddPicsBtn = GlyphButton(FFileNameListBoxPanel, QStringLiteral("Bilder &hinzufügen"), AddPicturesGlyph(),
                            QRect(8, 8, 185, 25));
  FDelPicsBtn = GlyphButton(FFileNameListBoxPanel, QStringLiteral("Bilder &entfernen"), RemovePicturesGlyph(),
                            QRect(200, 8, 193, 25));
  FLabel1 = AutoSizeLabel(FFileNameListBoxPanel, QStringLiteral("Zu konvertierende Bilder:"), 8, 40);
  FFilenameListBox = new TFileListBox(FFileNameListBoxPanel);
  FFilenameListBox->setGeometry(8, 56, 385, 105);
  FFilenameListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FFilenameListBox->setUniformItemSizes(true);
  FFilenameListBox->setItemDelegate(new TItemHeightDelegate(FFilenameListBox));
  FFilenameListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FFileNameListBoxPanel->OnResize = [this] { FileNameListBoxPanelResize(); };

  FPanel2 = new TPanel(this);
  FLabel2 = AutoSizeLabel(FPanel2, QStringLiteral("Zielformat:"), 8, 12);
  FFilterComboBox = new QComboBox(FPanel2);
  FFilterComboBox->setEditable(false);
  FFilterComboBox->setGeometry(64, 8, 241, 21);
  FLabel3 = AutoSizeLabel(FPanel2, QStringLiteral("Zielverzeichnis:"), 8, 40);
  FDirectoryEdit = new TDirectoryEdit(FPanel2);
  FDirectoryEdit->setGeometry(88, 36, 217, 21);
  FConvertPicsBtn =
      GlyphButton(FPanel2, QStringLiteral("&Konvertierung starten"), ConvertGlyph(), QRect(8, 64, 297, 33));
  FHelpBtn = GlyphButton(FPanel2, QStringLiteral("&Hilfe"), HelpGlyph(), QRect(312, 8, 83, 25));
  FInfoBtn = GlyphButton(FPanel2, QStringLiteral("&Info"), InfoGlyph(), QRect(312, 40, 82, 25));
  FExitBtn = GlyphButton(FPanel2, QStringLiteral("&Beenden"), ExitGlyph(), QRect(312, 72, 81, 25));

  FStatusBar1 = new TStatusBar(this);

  QWidget* Order[] = {FFilenameListBox, FAddPicsBtn,   FDelPicsBtn,     FConvertPicsBtn, FExitBtn,
                      FInfoBtn,         FHelpBtn,      FFilterComboBox, FDirectoryEdit};
  for (size_t i = 1; i < std::size(Order); ++i) setTabOrder(Order[i - 1], Order[i]);

  connect(FConvertPicsBtn, &QPushButton::clicked, this, [this] { ConvertPicsBtnClick(); });
  connect(FHelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
  connect(FInfoBtn, &QPushButton::clicked, this, [this] { InfoBtnClick(); });
  connect(FExitBtn, &QPushButton::clicked, this, [this] { ExitBtnClick(); });
  connect(FAddPicsBtn, &QPushButton::clicked, this, [this] { AddPicsBtnClick(); });
  connect(FDelPicsBtn, &QPushButton::clicked, this, [this] { DelPicsBtnClick(); });
  // Mouse and keyboard selection alike.
  connect(FFilenameListBox, &QListWidget::itemSelectionChanged, this, [this] { FilenameListBoxClick(); });
  FFilenameListBox->OnFilesDropped = [this](const QStringList& Files) { AddFiles(Files); };

  LayoutPanels();
  FormCreate();

  FStatusForm = std::make_unique<TStatusForm>();
  // Cancel only raises a flag; the run reads it through CancelRequested, so work under way is not
  // cut off here.
  FStatusForm->OnCancel = [this] { FCancelRun = true; };
  FAboutForm = std::make_unique<TAboutForm>();
}

TAAForm::~TAAForm() = default;

// The extension stored with each entry is the key that is later passed to FindTargetFormat, so the
// visible text plays no part in the choice. The start folders set here can be replaced by
// LoadMainSettings afterwards.
void TAAForm::FormCreate() {
  // One entry per target, holding its extension; entry 0 selected.
  FFilterComboBox->clear();
  for (const TTargetFormat& T : TargetFormats())
    FFilterComboBox->addItem(QString::fromUtf8(T.ComboText), QString::fromLatin1(T.Extension));
  FFilterComboBox->setCurrentIndex(0);
  FOpenPictureDialog->Title = QStringLiteral("Bilder auswählen");
  FOpenPictureDialog->Filter = QString::fromUtf8(kPictureFilter);
  FOpenPictureDialog->InitialDir = ProgramDir();
  FDirectoryEdit->SetInitialDir(ProgramDir());
  FCancelRun = false;
  UpdateButtons();
}

// Removal needs a selected entry as well as a current row, since Ctrl+click can clear the
// selection and leave the row current: with three files, row 1 current and nothing selected, only
// the convert button is enabled. Has to run after the list or its selection changes.
void TAAForm::UpdateButtons() {
  const int Count = FFilenameListBox->count();
  FDelPicsBtn->setEnabled(Count > 0 && FFilenameListBox->currentRow() >= 0 &&
                          !FFilenameListBox->selectedItems().isEmpty());
  FConvertPicsBtn->setEnabled(Count > 0);
}

// Locks what would alter a run's input; help, info and exit stay usable. Afterwards the remove and
// convert buttons are worked out from the list again rather than simply switched on.
void TAAForm::SetRunning(bool Running) {
  FRunning = Running;
  for (QWidget* W : std::initializer_list<QWidget*>{FFilenameListBox, FAddPicsBtn, FFilterComboBox, FDirectoryEdit})
    W->setEnabled(!Running);
  if (Running) {
    FDelPicsBtn->setEnabled(false);
    FConvertPicsBtn->setEnabled(false);
  } else {
    UpdateButtons();
  }
}

QStringList TAAForm::FileNames() const {
  QStringList Names;
  for (int i = 0; i < FFilenameListBox->count(); ++i) Names << FFilenameListBox->item(i)->text();
  return Names;
}

// Names are appended in the order given and not compared with the list, so a file added twice
// stands there twice.
void TAAForm::AddFiles(const QStringList& Files) {
  if (Files.isEmpty()) return;
  FOpenPictureDialog->InitialDir = QDir::toNativeSeparators(QFileInfo(Files.first()).absolutePath());
  FFilenameListBox->addItems(Files);
  UpdateButtons();
}

void TAAForm::ConvertPicsBtnClick() {
  if (FRunning || FFilenameListBox->count() == 0) return;
  std::vector<std::string> Files;
  for (const QString& Name : FileNames()) Files.push_back(Name.toStdString());
  // Must come before the run: a flag left from an earlier cancel would make CancelRequested return
  // true from the start.
  FCancelRun = false;
  SetRunning(true);
  try {
    const TTargetFormat* Target = FindTargetFormat(FFilterComboBox->currentData().toString().toStdString());
    TConversionRun Run(*this, std::move(Files), FDirectoryEdit->text().toStdString(), FJobs);
    if (Target) Run.Run(*Target);
  } catch (const std::exception& E) {
    // Per-file failures never get here; this is for the run's own trouble (out of memory).
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(E.what()));
  }
  // Reached after a caught exception too, so the controls do not stay locked.
  SetRunning(false);
}

void TAAForm::HelpBtnClick() {
  const QString Help = HelpFileName();
  if (!QFileInfo(Help).isFile()) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("Die Hilfedatei %1 wurde nicht gefunden.").arg(QDir::toNativeSeparators(Help)));
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(Help));
}

void TAAForm::InfoBtnClick() { FAboutForm->exec(); }

void TAAForm::ExitBtnClick() { close(); }

void TAAForm::AddPicsBtnClick() {
  if (!FOpenPictureDialog->Execute(this)) return;
  AddFiles(FOpenPictureDialog->Files());
}

void TAAForm::DelPicsBtnClick() {
  FFilenameListBox->setUpdatesEnabled(false);
  // The index moves on only past a kept entry, because takeItem shifts the later ones up. With A
  // and B of A, B, C selected, i = 0 removes A, then B, then keeps C and ends at i = 1. takeItem
  // gives up ownership, hence the delete.
  for (int i = 0; i < FFilenameListBox->count();) {
    if (FFilenameListBox->item(i)->isSelected()) delete FFilenameListBox->takeItem(i);
    else ++i;
  }
  FFilenameListBox->setUpdatesEnabled(true);
  UpdateButtons();
}

void TAAForm::FilenameListBoxClick() { UpdateButtons(); }

void TAAForm::FileNameListBoxPanelResize() {
  // An 8-pixel margin right of and below the list.
  const QWidget* P = FFileNameListBoxPanel;
  // The list's left offset of 8 serves as the margin on the other sides: a panel 401 wide gives a
  // list of 401 - 16 = 385. The lower limit of 0 covers a panel smaller than the margins.
  const int Left = FFilenameListBox->x(), Top = FFilenameListBox->y();
  FFilenameListBox->resize(std::max(0, P->width() - 2 * Left), std::max(0, P->height() - Top - Left));
}

void TAAForm::LayoutPanels() {
  // Top panel 105 high, status bar 19 high at the bottom, the list panel in between.
  const int W = width(), H = height();
  FPanel2->SetBounds(QRect(0, 0, W, 105));
  FStatusBar1->setGeometry(0, H - TStatusBar::kHeight, W, TStatusBar::kHeight);
  // Takes what the two fixed strips leave: 296 - 105 - 19 = 172 pixels at the designed client
  // height.
  FFileNameListBoxPanel->SetBounds(QRect(0, 105, W, std::max(0, H - 105 - TStatusBar::kHeight)));
}

void TAAForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  LayoutPanels();
}

void TAAForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (FPlaced) return;
  FPlaced = true;
  // Centred on the screen when first shown (outer size as designed while the frame is unknown).
  if (QScreen* S = screen()) {
    QSize Outer = frameGeometry().size();
    // Equal sizes mean the frame is not known yet; 401 x 296 then counts as 409 x 323. move()
    // places the outer corner, so centring has to use the outer size.
    if (Outer == size()) Outer += QSize(8, 27);
    QRect Frame(QPoint(0, 0), Outer);
    Frame.moveCenter(S->availableGeometry().center());
    move(Frame.topLeft());
  }
}

void TAAForm::closeEvent(QCloseEvent* Event) {
  // Closing the main window ends the program: a run stops after its current file, and the
  // other windows go too.
  FCancelRun = true;
  // By default Qt ends the event loop when the last visible window closes, so an open status
  // window would hold it up.
  FStatusForm->hide();
  QWidget::closeEvent(Event);
}

void TAAForm::SetCloseButtonVisible(bool Visible) { FStatusForm->CloseBtn()->setVisible(Visible); }
void TAAForm::ClearLog() { FStatusForm->MessagesMemo()->clear(); }
void TAAForm::AddLogLine(const std::string& Line) {
  FStatusForm->MessagesMemo()->appendPlainText(QString::fromStdString(Line));
}
void TAAForm::SetProgressMax(int Max) { FStatusForm->ProgressBar()->SetMax(Max); }
void TAAForm::SetProgress(int Position) { FStatusForm->ProgressBar()->SetPosition(Position); }
void TAAForm::SetPanelText(int Panel, const std::string& Text) {
  FStatusForm->StatusBar()->SetPanelText(Panel, QString::fromStdString(Text));
}
void TAAForm::ShowStatus() {
  // Shown without being modal; an open one comes to the front.
  const bool WasVisible = FStatusForm->isVisible();
  FStatusForm->show();
  if (WasVisible) FStatusForm->raise();
}
// Button clicks are delivered here as well, so Cancel or a close can change the flags during this
// call.
void TAAForm::ProcessMessages() { QCoreApplication::processEvents(); }

// Ready is tested before each wait, and the wait sleeps until some event arrives. A worker must
// therefore first make Ready true and then call Wake; in the other order the window could sleep on
// with the work done.
void TAAForm::WaitUntil(const std::function<bool()>& Ready) {
  // The files convert on worker threads; meanwhile the windows repaint and Cancel reacts.
  while (!Ready()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The queued call stays in the window's event queue if the window is not waiting at that moment,
// so the wake-up is not lost.
void TAAForm::Wake() {
  // From a worker thread: an empty call queued to the window ends the wait for events.
  QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
}

bool TAAForm::AskJPEGSettings(int& Quality, bool& Progressive) {
  // The compression dialog is plugged in from outside (it keeps its settings for the program's
  // lifetime); without it a JPEG run cannot ask and ends before its first file.
  return OnAskJPEGSettings && OnAskJPEGSettings(this, Quality, Progressive);
}

}  // namespace kw
