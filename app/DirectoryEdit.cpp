/*
 * Lets the user pick a folder through a read-only edit field whose button opens a selection
 * dialog. In the dialog, FShown holds the folder last set by the tree, the drive box or the start
 * value, while the edit line may hold something typed over it; Directory() resolves that text
 * against FShown. Because the file system model loads in the background, ShowInTree is repeated
 * until the folder can be selected. accept() checks the result and creates a missing folder before
 * the dialog closes, and only then does the field take it over.
 */
#include "app/DirectoryEdit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "app/Glyphs.h"
#include "platform/Streams.h"

namespace kw {

namespace {
// The preset for ConfirmCreate. Only Yes returns true, so closing the box counts as No.
bool AskCreate(QWidget* Parent, const QString&) {
  return QMessageBox::question(Parent, QStringLiteral("Bestätigen"),
                               QString::fromUtf8(TSelectDirDialog::kCreatePrompt),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}
}  // namespace

TSelectDirDialog::TSelectDirDialog(const QString& StartDir, QWidget* Parent)
    : QDialog(Parent), ConfirmCreate(AskCreate) {
  setWindowTitle(QStringLiteral("Verzeichnis auswählen"));
  resize(340, 330);

  FEdit = new QLineEdit(this);
  FModel = new QFileSystemModel(this);
  FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  FModel->setRootPath(QString());
  FTree = new QTreeView(this);
  FTree->setModel(FModel);
  for (int c = 1; c < FModel->columnCount(); ++c) FTree->hideColumn(c);
  FTree->setHeaderHidden(true);
  FDrives = new QComboBox(this);
  for (const QFileInfo& Drive : QDir::drives()) FDrives->addItem(QDir::toNativeSeparators(Drive.absoluteFilePath()));
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* Name = new QLabel(QStringLiteral("&Verzeichnisname:"), this);
  Name->setBuddy(FEdit);
  auto* Tree = new QLabel(QStringLiteral("Ver&zeichnisse:"), this);
  Tree->setBuddy(FTree);
  auto* Drives = new QLabel(QStringLiteral("&Laufwerke:"), this);
  Drives->setBuddy(FDrives);
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(8, 8, 8, 8);
  L->setSpacing(4);
  L->addWidget(Name);
  L->addWidget(FEdit);
  L->addSpacing(4);
  L->addWidget(Tree);
  L->addWidget(FTree, 1);
  L->addSpacing(4);
  L->addWidget(Drives);
  L->addWidget(FDrives);
  L->addSpacing(6);
  L->addWidget(Buttons);

  connect(Buttons, &QDialogButtonBox::accepted, this, &TSelectDirDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Moves made by the user in the tree arrive here; ShowInTree blocks this signal for its own.
  connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& I) {
    if (!I.isValid()) return;
    FShown = FModel->filePath(I);
    FEdit->setText(QDir::toNativeSeparators(FShown));
  });
  connect(FModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& Path) {
    // Reacts only to FShown itself or one of its parents. The added slash keeps whole names apart:
    // with FShown at /data/ab, loading /data counts but loading /data/a does not.
    if (FShown == Path || FShown.startsWith(Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/')))
      QTimer::singleShot(10, this, [this] { ShowInTree(); });  // after the model's own sorting
  });
  // activated fires for the user's choice only, so the setCurrentIndex in SetDirectory does not
  // lead back here.
  connect(FDrives, &QComboBox::activated, this, [this](int i) { SetDirectory(FDrives->itemText(i)); });

  QString Start = StartDir;
  // A missing start folder falls back to the root of the volume holding the current directory,
  // then to the system's root.
  if (Start.isEmpty() || !QDir(Start).exists()) Start = QStorageInfo(QDir::currentPath()).rootPath();
  if (Start.isEmpty()) Start = QDir::rootPath();
  // Comes after the connections, so that folders loaded because of it are reported to the handler
  // above.
  SetDirectory(Start);
}

void TSelectDirDialog::SetDirectory(const QString& Dir) {
  FShown = QDir(Dir).absolutePath();
  FEdit->setText(QDir::toNativeSeparators(FShown));
  ShowInTree();
  // Drive entries are turned back to forward slashes, as FShown has them, and compared without
  // case because drive letters may be spelled either way. Without a match the box keeps its entry.
  for (int i = 0; i < FDrives->count(); ++i)
    if (FShown.startsWith(QDir::fromNativeSeparators(FDrives->itemText(i)), Qt::CaseInsensitive))
      FDrives->setCurrentIndex(i);
}

void TSelectDirDialog::ShowInTree() {
  // The model reads folders in the background: open every parent now and again as each one
  // arrives, until the folder itself can be selected.
  const QModelIndex I = FModel->index(FShown);
  if (!I.isValid()) return;
  // Expanding a parent makes the model read it; its directoryLoaded signal then brings control
  // back here for the next level.
  for (QModelIndex P = I.parent(); P.isValid(); P = P.parent()) FTree->expand(P);
  // Without the block, currentChanged would rewrite the edit line, and a folder arriving late
  // would wipe out what the user is typing.
  const QSignalBlocker Quiet(FTree->selectionModel());
  FTree->setCurrentIndex(I);
  FTree->scrollTo(I, QAbstractItemView::PositionAtCenter);
}

void TSelectDirDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Before the dialog is shown the tree lacks its final size, so centring the folder is repeated
  // shortly afterwards.
  QTimer::singleShot(10, this, [this] { ShowInTree(); });
}

QString TSelectDirDialog::Directory() const {
  const QString Typed = QDir::fromNativeSeparators(FEdit->text().trimmed());
  // A relative entry counts from FShown: with /data/a shown, "../b" gives /data/b. An absolute
  // entry ignores FShown.
  return QDir::cleanPath(QDir(FShown).absoluteFilePath(Typed));
}

void TSelectDirDialog::accept() {
  // With nothing typed, OK has no effect and the dialog stays open.
  if (FEdit->text().trimmed().isEmpty()) return;
  const QString Dir = Directory();
  const QFileInfo Info(Dir);
  if (Info.exists() && !Info.isDir()) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("%1 ist kein Verzeichnis.").arg(QDir::toNativeSeparators(Dir)));
    return;
  }
  if (!Info.exists()) {
    if (!ConfirmCreate(this, Dir)) return;  // Nein: stay in the dialog
    std::error_code Error;
    // Creates missing parents too. This overload reports file system failures in Error instead of
    // throwing; the test after it also makes sure that a directory is really there.
    std::filesystem::create_directories(PathFromUtf8(Dir.toStdString()), Error);
    if (Error || !QFileInfo(Dir).isDir()) {
      QMessageBox::warning(this, windowTitle(),
                           QStringLiteral("Das Verzeichnis %1 konnte nicht angelegt werden.")
                               .arg(QDir::toNativeSeparators(Dir)));
      return;
    }
  }
  // From here the text is absolute, so the caller's Directory() yields this same folder whatever
  // FShown is.
  FEdit->setText(QDir::toNativeSeparators(Dir));
  QDialog::accept();
}

TDirectoryEdit::TDirectoryEdit(QWidget* Parent) : QLineEdit(Parent), FButton(new QToolButton(this)) {
  // No typing: the text changes only through the button.
  setReadOnly(true);
  FButton->setIcon(FolderGlyph());
  FButton->setIconSize(QSize(16, 16));
  FButton->setCursor(Qt::ArrowCursor);
  // The focus stays in the edit field, whose keyPressEvent offers the keys that open the dialog.
  FButton->setFocusPolicy(Qt::NoFocus);
  FButton->setToolTip(QStringLiteral("Verzeichnis auswählen"));
  connect(FButton, &QToolButton::clicked, this, [this] { DoClick(); });
}

bool TDirectoryEdit::DoClick() {
  // The current text comes first as the start folder; FInitialDir serves only while the field is
  // empty. Cancelling leaves both unchanged.
  TSelectDirDialog Dialog(text().isEmpty() ? FInitialDir : text(), window());
  if (Dialog.exec() != QDialog::Accepted) return false;
  const QString Dir = QDir::toNativeSeparators(Dialog.Directory());
  setText(Dir);
  FInitialDir = Dir;
  return true;
}

void TDirectoryEdit::resizeEvent(QResizeEvent* Event) {
  QLineEdit::resizeEvent(Event);
  // At a height of 24 the button is 20 x 20 with 2 pixels free above, below and to its right; the
  // text margin of 21 keeps the path from running under it.
  const int Size = height() - 4;
  FButton->setGeometry(width() - Size - 2, 2, Size, Size);
  setTextMargins(0, 0, Size + 1, 0);
}

void TDirectoryEdit::keyPressEvent(QKeyEvent* Event) {
  const bool CtrlEnter = (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
                         Event->modifiers().testFlag(Qt::ControlModifier);
  const bool AltDown = Event->key() == Qt::Key_Down && Event->modifiers().testFlag(Qt::AltModifier);
  // Ctrl+Enter, Alt+Down and F4 open the dialog and go no further; other keys, plain Enter
  // included, keep their usual meaning.
  if (CtrlEnter || AltDown || Event->key() == Qt::Key_F4) {
    DoClick();
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

void TDirectoryEdit::changeEvent(QEvent* Event) {
  QLineEdit::changeEvent(Event);
  // Needed in both directions: Qt does not enable an explicitly disabled child again along with
  // its parent.
  if (Event->type() == QEvent::EnabledChange) FButton->setEnabled(isEnabled());
}

}  // namespace kw
