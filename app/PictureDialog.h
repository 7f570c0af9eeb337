// TOpenPictureDialog: the open dialog for pictures. Several existing files can be chosen; beside
// the file list a preview shows the selected picture (any format the registry reads) scaled to
// fit, with its size in pixels.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QFileDialog;
class QLabel;

namespace kw {

class TBitmap;

// The open dialog's filter: description|patterns|... with a closing "|".
extern const char* const kPictureFilter;

// A filter in the form "Desc|*.A;*.B|Desc2|*.C|" as Qt's name filters ("Desc (*.A *.B)").
QStringList FilterToNameFilters(const QString& Filter);

// The bitmap's pixels as a QImage (alpha ignored).
QImage BitmapToImage(const TBitmap& Bitmap);

// The preview beside the file list: the picture's size and the picture scaled to fit.
class TPicturePreview : public QWidget {
public:
  explicit TPicturePreview(QWidget* Parent = nullptr);
  // Shows FileName, or nothing when it is not a picture the registry can read.
  void ShowFile(const QString& FileName);
  QString SizeText() const;
  const QImage& Image() const { return FImage; }

private:
  void UpdatePixmap();
  QLabel* FSize;
  QLabel* FPicture;
  QImage FImage;
};

class TOpenPictureDialog {
public:
  TOpenPictureDialog();
  ~TOpenPictureDialog();

  QString Title;
  QString Filter;
  QString InitialDir;

  // Runs the dialog modally; true when files were chosen.
  bool Execute(QWidget* Parent);
  // The chosen files (full paths, in the order the dialog returns them); FileName is the first.
  const QStringList& Files() const { return FFiles; }
  QString FileName() const { return FFiles.isEmpty() ? QString() : FFiles.first(); }

  // The dialog as Execute would show it, for a look at it without running it.
  std::unique_ptr<QFileDialog> CreateDialog(QWidget* Parent) const;

private:
  QStringList FFiles;
};

}  // namespace kw
