// TJPEGImage: JPEG files over libjpeg. Keeps the compressed data and, beside it, the picture as
// a bitmap: either the bitmap assigned to it (compressed when the data is needed) or the decoded
// data (decoded when the picture is needed, and kept). Colour files decode to pf24bit, greyscale
// files to pf8bit with the 256-step grey palette, CMYK and YCCK files to pf24bit RGB.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/JpegLib.h"

namespace kw {

class TJPEGImage : public TGraphic {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // Reads the rest of the stream as one JPEG file; the header is checked now, the pixels are
  // decoded when the picture is needed.
  void LoadFromStream(TStream& Stream) override;
  // Writes the compressed data (compressing the assigned bitmap first if needed).
  void SaveToStream(TStream& Stream) override;
  void Draw(TCanvas& Canvas, const TRect& Rect) override;
  void AssignTo(TBitmap& Dest) const override;

  // Takes a bitmap of any pixel format to be compressed; drops the compressed data.
  void Assign(const TBitmap& Source);
  // Takes over another JPEG image's picture (its data and its bitmap), not its settings.
  void Assign(const TJPEGImage& Source);
  // Compresses the assigned bitmap with the current settings now.
  void Compress();
  // Compresses Source with the current settings now, without keeping a copy of its pixels:
  // afterwards the image holds only the compressed data.
  void Compress(const TBitmap& Source);

  // 0..100; 0 compresses like 1, libjpeg's lowest quality. A fresh image has 90.
  int CompressionQuality() const { return FQuality; }
  void SetCompressionQuality(int Value);
  bool ProgressiveEncoding() const { return FProgressive; }
  void SetProgressiveEncoding(bool Value);
  // Decoding with libjpeg's block smoothing (on by default). Changing it drops a decoded
  // picture, so the next use decodes the compressed data again.
  bool Smoothing() const { return FSmoothing; }
  void SetSmoothing(bool Value);
  bool Grayscale() const { return FGrayscale; }
  // The compressed data (compressing first if it is out of date).
  const std::vector<uint8_t>& Data();

private:
  // Makes FBitmap hold the picture (decoding the data if it does not).
  const TBitmap& Picture() const;

  std::vector<uint8_t> FData;  // the compressed file, unless FNeedsCompress
  mutable TBitmap FBitmap;     // the picture, while FHaveBitmap
  mutable bool FHaveBitmap = false;
  bool FNeedsCompress = false;
  int FWidth = 0, FHeight = 0;
  int FQuality = 90;
  bool FProgressive = false, FSmoothing = true, FGrayscale = false;
};

}  // namespace kw
