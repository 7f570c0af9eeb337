/*
 * Reads a stream's remaining bytes for a decoding library and copies the rows that library returns
 * into a bitmap.
 */
#include "formats/ForeignPicture.h"

namespace kw {

std::vector<uint8_t> ReadRestOfStream(TStream& Stream) { return Stream.ReadBytes(Stream.Remaining()); }

void SetFromRGBRows(TBitmap& Bitmap, int W, int H, const uint8_t* Rows, size_t Stride, int Channels) {
  Bitmap.Clear();
  Bitmap.SetPixelFormat(Channels == 4 ? pf32bit : pf24bit);
  Bitmap.SetSizeForRows(W, H);  // every row is set below
  for (int y = 0; y < H; ++y) {
    const uint8_t* S = Rows + size_t(y) * Stride;
    uint8_t* D = Bitmap.ScanLine(y);
    for (int x = 0; x < W; ++x, S += Channels, D += Channels) {
      // Red and blue swap places: 10, 20, 30 is stored as 30, 20, 10.
      D[0] = S[2], D[1] = S[1], D[2] = S[0];
      if (Channels == 4) D[3] = S[3];
    }
  }
}

}  // namespace kw
