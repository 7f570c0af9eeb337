#include "platform/metafile/MetafilePaint.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/QtImage.h"
#include "platform/metafile/MetafilePlayer.h"

namespace kw {

void PaintMetafile(const std::vector<uint8_t>& Data, const TMetafileHeader& Header, TBitmap& Bitmap, const TRect& Rect) {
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
    if (Header.Enhanced) PlayEmf(Data, Header, Painter, Target);
    else PlayWmf(Data, Header, Painter, Target);
  }
  CopyImageToBitmap(Img, Bitmap, L, T);
}

}  // namespace kw
