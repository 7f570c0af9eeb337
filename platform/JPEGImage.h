// TJPEGImage: JPEG files over libjpeg. Keeps the compressed data; decodes when assigned to a
// bitmap (colour files give pf24bit, greyscale files pf8bit with the 256-step grey palette) and
// compresses when a bitmap is assigned to it.
#pragma once

#include <vector>

#include "platform/Bitmap.h"

namespace kw {

class TJPEGImage : public TGraphic {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void LoadFromStream(TStream& Stream) override;
  // Writes the compressed data (compressing the assigned bitmap first if needed).
  void SaveToStream(TStream& Stream) override;
  void Draw(TCanvas& Canvas, const TRect& Rect) override;
  void AssignTo(TBitmap& Dest) const override;

  // Takes a bitmap of any pixel format to be compressed.
  void Assign(const TBitmap& Source);
  // Compresses the assigned bitmap with the current settings now.
  void Compress();

  int CompressionQuality() const { return FQuality; }
  void SetCompressionQuality(int Value);
  bool ProgressiveEncoding() const { return FProgressive; }
  void SetProgressiveEncoding(bool Value);
  // Decoding with libjpeg's block smoothing (on by default).
  bool Smoothing() const { return FSmoothing; }
  void SetSmoothing(bool Value) { FSmoothing = Value; }
  bool Grayscale() const { return FGrayscale; }
  const std::vector<uint8_t>& Data() const { return FData; }

private:
  std::vector<uint8_t> FData;  // the compressed file
  TBitmap FBitmap;             // the bitmap to compress, while FData is out of date
  bool FNeedsCompress = false;
  int FWidth = 0, FHeight = 0;
  int FQuality = 90;
  bool FProgressive = false, FSmoothing = true, FGrayscale = false;
};

}  // namespace kw
