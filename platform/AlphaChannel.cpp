/*
 * Tests and fills the fourth byte of each pixel, so both functions need a pf32bit bitmap; one
 * without pixels counts as all zero.
 */
#include "platform/AlphaChannel.h"

namespace kw {

bool AllAlphaZero(const TBitmap& Bitmap) {
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t* Row = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x)
      if (Row[4 * x + 3]) return false;
  }
  return true;
}

void MakeOpaque(TBitmap& Bitmap) {
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* Row = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x) Row[4 * x + 3] = 255;
  }
}

}  // namespace kw
