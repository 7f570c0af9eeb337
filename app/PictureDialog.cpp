/*
 * Provides the open dialog for picture files with a preview beside the file list. Execute builds a
 * fresh QFileDialog through CreateDialog from the title, start folder and filter, runs it and
 * keeps the chosen names. While it is open, the dialog's signals pass the current or first
 * selected file to TPicturePreview::ShowFile, which decodes it with the program's own picture
 * loader and shows its size and, where needed, a reduced image.
 */
#include "app/PictureDialog.h"

#include "platform/QtImage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QGridLayout>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QVBoxLayout>
#include <vector>

#include "picture/Picture.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace kw {

// Description and patterns alternate, parted by bars, with the patterns of one entry parted by
// semicolons. A new format needs its own pair and its patterns in the first entry, which otherwise
// would not show such files; a lost bar would shift the pairs after it.
const char* const kPictureFilter =
    "Alle unterstützten Bildformate|*.BMP;*.JPG;*.JPEG;*.PNG;*.PCX;*.TGA;*.TIF;*.TIFF;*.WMF;*.EMF;*.ICO;*.WIN;*.VST;"
    "*.VDA;*.ICB;*.SGI;*.RPF;*.RLE;*.RLA;*.RGBA;*.RGB;*.PSD;*.PDD;*.PPM;*.PGM;*.PBM;*.PIC;*.PCD;*.PCC;*.GIF;*.DIB;"
    "*.CUT;*.CEL;*.BW;*.WEBP;*.HEIC;*.HEIF;*.AVIF;*.JXL|"
    "Jpeg (*.JPG)|*.JPG;*.JPEG|"
    "Windows Bitmap (*.BMP)|*.BMP|"
    "Windows Bitmap (*.DIB)|*.DIB|"
    "RLE-Windows Bitmap (*.RLE)|*.RLE|"
    "Portable Networks Graphics (*.PNG)|*.PNG|"
    "zSoft PaintBrush (*.PCX)|*.PCX|"
    "Tagged Image File Format (*.TIF)|*.TIF;*.TIFF|"
    "Windows Meta Datei (*.WMF)|*.WMF|"
    "Erweiterte Meta Datei (*.EMF)|*.EMF|"
    "Icons (*.ICO)|*.ICO|"
    "Truevision Images (*.TGA)|*.TGA|"
    "Truevision Images (*.WIN)|*.WIN|"
    "Truevision Images (*.VST)|*.VST|"
    "Truevision Images (*.VDA)|*.VDA|"
    "Truevision Images (*.ICB)|*.ICB|"
    "SGI True Color Images (*.SGI)|*.SGI|"
    "SGI Wavefront Images (*.RPF)|*.RPF|"
    "SGI Wavefront Images (*.RLA)|*.RLA|"
    "SGI True Color Images (*.RGBA)|*.RGBA|"
    "SGI True Color Images (*.RGB)|*.RGB|"
    "Photoshop Images (*.PSD)|*.PSD|"
    "Photoshop Images (*.PDD)|*.PDD|"
    "Portable Pixel Map Images (*.PPM)|*.PPM|"
    "Portable Grayscale Images (*.PGM)|*.PGM|"
    "Portable B&W Images (*.PBM)|*.PBM|"
    "Autodesk Images (*.PIC)|*.PIC|"
    "Kodak Photo-CD Images (*.PCD)|*.PCD|"
    "ZSoft PCC Images (*.PCC)|*.PCC|"
    "CompuServe Images (*.GIF)|*.GIF|"
    "Dr. Halo Images (*.CUT)|*.CUT|"
    "Autodesk Images (*.CEL)|*.CEL|"
    "SGI Black/White Images (*.BW)|*.BW|"
    // Today's formats, after the designed entries.
    "WebP-Bilder (*.WEBP)|*.WEBP|"
    "HEIF-Bilder (*.HEIC)|*.HEIC;*.HEIF|"
    "AVIF-Bilder (*.AVIF)|*.AVIF|"
    "JPEG XL-Bilder (*.JXL)|*.JXL|";

QStringList FilterToNameFilters(const QString& Filter) {
  QStringList Parts = Filter.split(QLatin1Char('|'));
  QStringList Result;
  // "Jpeg (*.JPG)|*.JPG;*.JPEG|" splits into three parts, the last one empty; i = 0 gives "Jpeg
  // (*.JPG) (*.JPG *.JPEG)" and i = 2 fails the test, so the closing bar adds no entry.
  for (int i = 0; i + 1 < Parts.size(); i += 2) {
    QString Patterns = Parts[i + 1];
    Patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // The dialog shows only the description (HideNameFilterDetails drops the last brackets).
    Result << Parts[i] + QStringLiteral(" (") + Patterns + QLatin1Char(')');
  }
  return Result;
}

TPicturePreview::TPicturePreview(QWidget* Parent) : QWidget(Parent) {
  FSize = new QLabel(this);
  FSize->setAlignment(Qt::AlignHCenter);
  FPicture = new QLabel(this);
  FPicture->setAlignment(Qt::AlignCenter);
  FPicture->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  FPicture->setMinimumSize(180, 180);
  // The label takes the room it is given; otherwise each new picture could change the layout
  // through its size.
  FPicture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(0, 0, 0, 0);
  L->addWidget(FSize);
  L->addWidget(FPicture, 1);
  ShowFile(QString());
}

void TPicturePreview::ShowFile(const QString& FileName) {
  // Dropped first, so a file that is missing or cannot be read shows the no-preview text and not
  // the picture before it.
  FImage = QImage();
  if (!FileName.isEmpty() && QFileInfo(FileName).isFile()) {
    TBitmap Bitmap;
    if (LoadPictureIntoBitmap(PathFromUtf8(FileName.toStdString()), Bitmap) && !Bitmap.Empty())
      FImage = BitmapToImage(Bitmap);
  }
  FSize->setText(FImage.isNull() ? QStringLiteral("(keine Vorschau)")
                                 : QStringLiteral("%1 × %2 Pixel").arg(FImage.width()).arg(FImage.height()));
  UpdatePixmap();
}

QString TPicturePreview::SizeText() const { return FSize->text(); }

void TPicturePreview::UpdatePixmap() {
  if (FImage.isNull()) {
    FPicture->setPixmap(QPixmap());
    return;
  }
  // At most 180 x 180, and at least 16 x 16 even if the label has hardly any room. Only larger
  // pictures are scaled: 4000 x 3000 becomes 180 x 135 in the full room, while a 32 x 32 icon
  // keeps its size.
  QSize Room = FPicture->contentsRect().size().boundedTo(QSize(180, 180)).expandedTo(QSize(16, 16));
  QImage Shown = FImage;
  if (Shown.width() > Room.width() || Shown.height() > Room.height())
    Shown = Shown.scaled(Room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  FPicture->setPixmap(QPixmap::fromImage(Shown));
}

TOpenPictureDialog::TOpenPictureDialog() = default;
TOpenPictureDialog::~TOpenPictureDialog() = default;

std::unique_ptr<QFileDialog> TOpenPictureDialog::CreateDialog(QWidget* Parent) const {
  auto D = std::make_unique<QFileDialog>(Parent, Title, InitialDir);
  // Qt's own dialog, so that the preview can stand beside the file list.
  D->setOption(QFileDialog::DontUseNativeDialog);
  D->setOption(QFileDialog::HideNameFilterDetails);
  D->setFileMode(QFileDialog::ExistingFiles);
  D->setAcceptMode(QFileDialog::AcceptOpen);
  D->setNameFilters(FilterToNameFilters(Filter));
  D->resize(860, 460);  // room for the file list's columns and the preview
  // Found by the object name Qt gives its own detail view; if there is none, the columns keep
  // their widths.
  if (auto* Details = D->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* H = Details->header();
    const int Widths[] = {220, 80, 150, 130};
    for (int i = 0; i < H->count() && i < 4; ++i) H->resizeSection(i, Widths[i]);
  }
  if (auto* Grid = qobject_cast<QGridLayout*>(D->layout())) {
    auto* Preview = new TPicturePreview(D.get());
    Preview->setObjectName(QStringLiteral("Preview"));
    // A new column to the right of the existing ones, spanning all rows. The dialog owns the
    // preview, so both go together.
    Grid->addWidget(Preview, 0, Grid->columnCount(), Grid->rowCount(), 1);
    QObject::connect(D.get(), &QFileDialog::currentChanged, Preview, &TPicturePreview::ShowFile);
    // Selecting without moving the current item (selectFile, Ctrl-click) shows the first chosen file.
    if (auto* View = D->findChild<QAbstractItemView*>(QStringLiteral("listView")); View && View->selectionModel())
      QObject::connect(View->selectionModel(), &QItemSelectionModel::selectionChanged, Preview,
                       [Dialog = D.get(), Preview] { Preview->ShowFile(Dialog->selectedFiles().value(0)); });
  }
  return D;
}

bool TOpenPictureDialog::Execute(QWidget* Parent) {
  auto D = CreateDialog(Parent);
  if (D->exec() != QDialog::Accepted) return false;
  QStringList Files;
  for (const QString& F : D->selectedFiles()) Files << QDir::toNativeSeparators(F);
  if (Files.isEmpty()) return false;
  // Replaced only after OK with at least one file, so a cancelled dialog leaves the former choice
  // in place.
  FFiles = Files;
  return true;
}

}  // namespace kw
