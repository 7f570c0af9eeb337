/*
 * Carries the quality and progressive flag between the stored settings, the edited image and the
 * modal form. Execute puts the stored values into the image, lets the form edit it, and takes the
 * outcome from the image, because the form writes its final values there on closing.
 */
#include "writers/dialogs/JPEGCompressionDlg.h"

#include "platform/JPEGImage.h"
#include "writers/dialogs/JPEGCompressionDlgForm.h"

namespace kw {

TJPEGCompressionDlg::TJPEGCompressionDlg() = default;
// Defined here because destroying FOwnJPEG needs the complete TJPEGImage, which the header just
// declares.
TJPEGCompressionDlg::~TJPEGCompressionDlg() = default;

void TJPEGCompressionDlg::SetJPEG(TJPEGImage* Value) {
  // Passing the owned image again keeps it; another image or null frees it.
  if (FOwnJPEG.get() != Value) FOwnJPEG.reset();
  FJPEG = Value;
  if (FJPEG && FAutoSetCompression) ReadSettings(*FJPEG);
}

void TJPEGCompressionDlg::ApplySettings(TJPEGImage& Image) const {
  Image.SetCompressionQuality(FStoredQuality);
  Image.SetProgressiveEncoding(FStoredProgressive);
}

void TJPEGCompressionDlg::ReadSettings(const TJPEGImage& Image) {
  FStoredQuality = static_cast<uint8_t>(Image.CompressionQuality());
  FStoredProgressive = Image.ProgressiveEncoding();
}

bool TJPEGCompressionDlg::Execute(QWidget* Parent) {
  TJPEGCompressPrefsForm Form(Parent);
  if (!FJPEG) {
    FOwnJPEG = std::make_unique<TJPEGImage>();
    FJPEG = FOwnJPEG.get();
    TJPEGCompressPrefsForm::BuildTestPicture(*FJPEG);
  }
  ApplySettings(*FJPEG);
  Form.ShowJPEG(*FJPEG);
  Form.SetPreviewCodec(FCodec);
  Form.SetShowPreview(FPreview);
  // Closing the form, whichever way, leaves its quality and progressive flag in the image.
  const bool OK = Form.exec() == QDialog::Accepted;
  if (OK) {
    if (FAutoSetCompression) {
      ReadSettings(*FJPEG);
    } else {
      // The dialog's values are stored; the image gets back what it had before the dialog.
      const uint8_t Quality = static_cast<uint8_t>(FJPEG->CompressionQuality());
      const bool Progressive = FJPEG->ProgressiveEncoding();
      // The image's values are saved first because this call overwrites them. With 70 stored and
      // 40 chosen, the image ends at 70 and the store at 40.
      ApplySettings(*FJPEG);
      FStoredQuality = Quality;
      FStoredProgressive = Progressive;
    }
  } else {
    ReadSettings(*FJPEG);
  }
  return OK;
}

}  // namespace kw
