// TJPEGCompressionDlg: the JPEG compression settings of the program run (quality and
// progressive flag), and the compression dialog that edits them. The settings live as long as
// the component; the dialog window is made for each Execute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace kw {

class TBitmap;
class TJPEGImage;

// Compresses Source at Quality (0..100) in another format, puts the decoded result into Result
// and returns the compressed size in bytes.
using TPreviewCodec = std::function<size_t(const TBitmap& Source, int Quality, TBitmap& Result)>;

class TJPEGCompressionDlg {
public:
  TJPEGCompressionDlg();
  ~TJPEGCompressionDlg();
  TJPEGCompressionDlg(const TJPEGCompressionDlg&) = delete;
  TJPEGCompressionDlg& operator=(const TJPEGCompressionDlg&) = delete;

  // The image the dialog edits and previews. Without one, the first Execute makes its own (with
  // the test picture), which the component owns. An image set here stays the caller's and must
  // outlive its use; if AutoSetCompression, its settings become the stored ones.
  TJPEGImage* JPEG() const { return FJPEG; }
  void SetJPEG(TJPEGImage* Value);
  bool OwnsJPEG() const { return FOwnJPEG != nullptr; }

  bool StoredProgressive() const { return FStoredProgressive; }
  void SetStoredProgressive(bool Value) { FStoredProgressive = Value; }
  uint8_t StoredQuality() const { return FStoredQuality; }
  void SetStoredQuality(uint8_t Value) { FStoredQuality = Value > 100 ? 100 : Value; }
  // Whether the settings chosen in the dialog are also left in JPEG().
  bool AutoSetCompression() const { return FAutoSetCompression; }
  void SetAutoSetCompression(bool Value) { FAutoSetCompression = Value; }
  // Whether the dialog shows its preview area.
  bool Preview() const { return FPreview; }
  void SetPreview(bool Value) { FPreview = Value; }
  // The format the preview shows (empty: JPEG); see TJPEGCompressPrefsForm::SetPreviewCodec.
  void SetPreviewCodec(TPreviewCodec Codec) { FCodec = std::move(Codec); }

  // The image's quality and progressive flag := the stored ones.
  void ApplySettings(TJPEGImage& Image) const;
  // The stored quality and progressive flag := the image's.
  void ReadSettings(const TJPEGImage& Image);

  // Shows the dialog modally (over Parent); true when it was closed with OK. However it
  // closes, the stored settings are afterwards the ones the dialog showed, unless OK was
  // pressed with AutoSetCompression off (then the image keeps its settings).
  bool Execute(QWidget* Parent = nullptr);

private:
  TJPEGImage* FJPEG = nullptr;
  std::unique_ptr<TJPEGImage> FOwnJPEG;
  bool FStoredProgressive = false;
  uint8_t FStoredQuality = 70;
  bool FAutoSetCompression = true;
  bool FPreview = true;
  TPreviewCodec FCodec;
};

}  // namespace kw
