/*
 * Holds one picture in up to two forms, the compressed bytes in FData and the bitmap in FBitmap,
 * and converts between them on demand. Loading fills the bytes and leaves the bitmap to Picture(),
 * which decodes once and keeps the result. Assigning a bitmap does the reverse: it sets
 * FNeedsCompress, and Data() clears that by compressing before it hands out the bytes, which is
 * also how saving gets them.
 */
#include "platform/JPEGImage.h"

#include <algorithm>

#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TJPEGImage, TGraphic)

void TJPEGImage::LoadFromStream(TStream& Stream) {
  std::vector<uint8_t> Data = Stream.ReadBytes(Stream.Remaining());
  // The header is parsed before a member changes, so a stream that is not a JPEG throws here and
  // leaves the previous picture intact.
  const TJpegHeader Header = ReadJpegHeader(Data);
  FData = std::move(Data);
  FBitmap.Clear();
  FHaveBitmap = false;
  FNeedsCompress = false;
  FWidth = Header.Width;
  FHeight = Header.Height;
  FGrayscale = Header.Colour == TJpegColour::jcGrey;
}

const std::vector<uint8_t>& TJPEGImage::Data() {
  if (FNeedsCompress) Compress();
  return FData;
}

void TJPEGImage::SaveToStream(TStream& Stream) {
  const std::vector<uint8_t>& Bytes = Data();
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

const TBitmap& TJPEGImage::Picture() const {
  if (!FHaveBitmap) {
    if (FData.empty()) throw EInvalidGraphic("JPEG image is empty");
    DecodeJpeg(FData, FSmoothing, FBitmap);
    FHaveBitmap = true;
  }
  return FBitmap;
}

void TJPEGImage::Draw(TCanvas& Canvas, const TRect& Rect) { const_cast<TBitmap&>(Picture()).Draw(Canvas, Rect); }

void TJPEGImage::AssignTo(TBitmap& Dest) const {
  // Decoding straight into the destination spares a copy of a picture that is used once.
  if (!FHaveBitmap && !FData.empty()) {
    DecodeJpeg(FData, FSmoothing, Dest);
    return;
  }
  Dest.Assign(Picture());
}

void TJPEGImage::Assign(const TBitmap& Source) {
  FBitmap.Assign(Source);
  FHaveBitmap = true;
  // The old bytes belong to the previous picture. Picture() does not miss them, because
  // FHaveBitmap is already set.
  FData.clear();
  FNeedsCompress = true;
  FWidth = Source.Width();
  FHeight = Source.Height();
  FGrayscale = false;
}

void TJPEGImage::Assign(const TJPEGImage& Source) {
  if (&Source == this) return;
  FData = Source.FData;
  FBitmap = Source.FBitmap;
  FHaveBitmap = Source.FHaveBitmap;
  FNeedsCompress = Source.FNeedsCompress;
  FWidth = Source.FWidth;
  FHeight = Source.FHeight;
  FGrayscale = Source.FGrayscale;
}

void TJPEGImage::Compress() {
  // Without a held bitmap, Picture() first decodes the old bytes. FNeedsCompress is cleared after
  // the encoder returns, so a failure leaves the work pending.
  FData = EncodeJpeg(Picture(), FQuality, FProgressive);
  FNeedsCompress = false;
  // EncodeJpeg writes colour files even from a grey bitmap.
  FGrayscale = false;
}

void TJPEGImage::Compress(const TBitmap& Source) {
  FData = EncodeJpeg(Source, FQuality, FProgressive);
  FBitmap.Clear();
  FHaveBitmap = false;
  FNeedsCompress = false;
  FWidth = Source.Width();
  FHeight = Source.Height();
  FGrayscale = false;
}

void TJPEGImage::SetCompressionQuality(int Value) {
  FQuality = std::clamp(Value, 0, 100);
  // Only a held bitmap is marked for compressing again; otherwise the loaded bytes stay as they
  // are.
  if (FHaveBitmap) FNeedsCompress = true;
}

void TJPEGImage::SetProgressiveEncoding(bool Value) {
  FProgressive = Value;
  if (FHaveBitmap) FNeedsCompress = true;
}

void TJPEGImage::SetSmoothing(bool Value) {
  if (Value == FSmoothing) return;
  FSmoothing = Value;
  // A decoded picture is dropped; an assigned one that is not compressed yet must stay.
  if (FHaveBitmap && !FNeedsCompress && !FData.empty()) {
    FBitmap.Clear();
    FHaveBitmap = false;
  }
}

}  // namespace kw
