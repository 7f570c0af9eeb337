#include "platform/metafile/Metafile.h"

#include "platform/QtImage.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/metafile/MetafileReader.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TMetafile, TGraphic)

int64_t MulDiv64(int64_t A, int64_t B, int64_t C) {
  if (C == 0) return -1;
  int64_t N = A * B;
  bool Negative = (N < 0) != (C < 0);
  int64_t Q = (std::abs(N) + std::abs(C) / 2) / std::abs(C);
  return Negative ? -Q : Q;
}

TMetafileHeader ReadMetafileHeader(const std::vector<uint8_t>& Data) {
  TMfReader R(Data.data(), Data.size());
  if (Data.size() >= 44 && R.U32() == 1) {
    R.Seek(40);
    if (R.U32() == 0x464D4520) return ReadEmfHeader(Data);
  }
  if (Data.size() < 18) MetafileError("file too short");
  return ReadWmfHeader(Data);
}

void TMetafile::LoadFromStream(TStream& Stream) {
  std::vector<uint8_t> Data = Stream.ReadBytes(Stream.Remaining());
  TMetafileHeader Header = ReadMetafileHeader(Data);
  // The picture is drawn through a 32-bit image of its size.
  CheckPictureSize(Header.Width, Header.Height, 32);
  FData = std::move(Data);
  FHeader = Header;
  FWidth = Header.Width;
  FHeight = Header.Height;
}

void TMetafile::SaveToStream(TStream& Stream) { Stream.WriteBuffer(FData.data(), int64_t(FData.size())); }

void TMetafile::Draw(TCanvas& Canvas, const TRect& Rect) { Play(Canvas.Bitmap(), Rect); }

void TMetafile::AssignTo(TBitmap& Dest) const {
  Dest.Clear();
  Dest.SetPixelFormat(pf24bit);
  Dest.SetSize(FWidth, FHeight);
  Dest.FillWhite();
  Play(Dest, TRect{0, 0, FWidth, FHeight});
}

void TMetafile::Play(TBitmap& Bitmap, const TRect& Rect) const {
  if (FData.empty() || Rect.Width() <= 0 || Rect.Height() <= 0) return;
  // Only the part of the bitmap the rectangle covers is copied into an RGB32 image, drawn on
  // and copied back, so every pixel format works and raster operations have their meaning.
  const int L = std::max(0, Rect.Left), T = std::max(0, Rect.Top);
  const int R = std::min(Bitmap.Width(), Rect.Right), B = std::min(Bitmap.Height(), Rect.Bottom);
  if (L >= R || T >= B) return;
  QImage Img = BitmapToImage(Bitmap, L, T, R - L, B - T);
  if (Img.isNull()) throw EInvalidGraphic("Invalid metafile: not enough memory to draw it");
  {
    QPainter Painter(&Img);
    Painter.setRenderHint(QPainter::Antialiasing);
    QRectF Target(Rect.Left - L, Rect.Top - T, Rect.Width(), Rect.Height());
    if (FHeader.Enhanced) PlayEmf(FData, FHeader, Painter, Target);
    else PlayWmf(FData, FHeader, Painter, Target);
  }
  CopyImageToBitmap(Img, Bitmap, L, T);
}

}  // namespace kw
