// Between bitmaps and Qt images: for drawing with QPainter (metafiles, the test picture) and for
// showing a bitmap in a window.
#pragma once

#include <QImage>

#include "platform/Bitmap.h"

namespace kw {

// The bitmap's pixels (or the part from Left, Top of Width x Height; -1 means to the edge) as an
// RGB32 image; alpha is ignored. A null image when Qt cannot allocate it.
QImage BitmapToImage(const TBitmap& Bitmap, int Left = 0, int Top = 0, int Width = -1, int Height = -1);
// Writes the image's colours into the bitmap at Left, Top (clipped to the bitmap), in the
// bitmap's own pixel format.
void CopyImageToBitmap(const QImage& Image, TBitmap& Bitmap, int Left = 0, int Top = 0);

}  // namespace kw
