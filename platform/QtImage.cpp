/*
 * Both directions pass through a buffer of one full bitmap row in BGRA, leaving the bitmap's own
 * pixel format to its row functions.
 */
#include "platform/QtImage.h"

#include <algorithm>
#include <vector>

namespace kw {

// The part must lie within the bitmap; nothing here clips it.
QImage BitmapToImage(const TBitmap& Bitmap, int Left, int Top, int Width, int Height) {
  if (Width < 0) Width = Bitmap.Width() - Left;
  if (Height < 0) Height = Bitmap.Height() - Top;
  QImage Image(Width, Height, QImage::Format_RGB32);
  if (Image.isNull()) return Image;
  std::vector<uint8_t> Row(size_t(Bitmap.Width()) * 4);
  for (int y = 0; y < Height; ++y) {
    Bitmap.ReadRowBGRA(Top + y, Row.data());
    QRgb* Out = reinterpret_cast<QRgb*>(Image.scanLine(y));
    for (int x = 0; x < Width; ++x) {
      const uint8_t* P = &Row[size_t(Left + x) * 4];
      Out[x] = qRgb(P[2], P[1], P[0]);
    }
  }
  return Image;
}

void CopyImageToBitmap(const QImage& Image, TBitmap& Bitmap, int Left, int Top) {
  // Both formats hold one QRgb per pixel, which the cast below relies on.
  const QImage Src = Image.format() == QImage::Format_RGB32 || Image.format() == QImage::Format_ARGB32
                         ? Image
                         : Image.convertToFormat(QImage::Format_RGB32);
  // With Left -3, image width 10 and bitmap width 100, columns 0 to 6 are written, from image
  // columns 3 to 9.
  const int X0 = std::max(0, Left), X1 = std::min(Bitmap.Width(), Left + Src.width());
  const int Y0 = std::max(0, Top), Y1 = std::min(Bitmap.Height(), Top + Src.height());
  if (X0 >= X1) return;
  std::vector<uint8_t> Row(size_t(Bitmap.Width()) * 4);
  for (int y = Y0; y < Y1; ++y) {
    // Read first because the whole row is written back: columns outside the image and the fourth
    // bytes return as read.
    Bitmap.ReadRowBGRA(y, Row.data());
    const QRgb* In = reinterpret_cast<const QRgb*>(Src.constScanLine(y - Top));
    for (int x = X0; x < X1; ++x) {
      uint8_t* P = &Row[size_t(x) * 4];
      QRgb C = In[x - Left];
      P[0] = uint8_t(qBlue(C)), P[1] = uint8_t(qGreen(C)), P[2] = uint8_t(qRed(C));
    }
    Bitmap.WriteRowBGRA(y, Row.data());
  }
}

}  // namespace kw
