// Old-style Autodesk cel/picture, numbers little-endian:
//   0    magic 0x9119
//   2    width, 4 height, 6..31 rest of the header (not consulted)
//   32   256 palette entries of red, green, blue, each 0..63
//   800  width x height palette indices, top row first, rows not padded
#include "formats/AutodeskGraphic.h"

#include <array>

#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TAutodeskGraphic, TBitmap)

void TAutodeskGraphic::LoadFromStream(TStream& Stream) {
  std::array<uint8_t, 32> Header;
  Stream.ReadBuffer(Header.data(), 2);
  if ((Header[0] | Header[1] << 8) != 0x9119)
    throw Exception("Cannot load image. Only old style Autodesk images are supported.");
  Stream.ReadBuffer(&Header[2], 30);
  const int W = Header[2] | Header[3] << 8;
  const int H = Header[4] | Header[5] << 8;

  std::array<uint8_t, 768> Colours;
  Stream.ReadBuffer(Colours.data(), Colours.size());
  TPalette Palette(256);
  for (int i = 0; i < 256; ++i)  // 6-bit components to 8 bits: 63 becomes 252
    Palette[i] = {uint8_t(Colours[3 * i] << 2), uint8_t(Colours[3 * i + 1] << 2), uint8_t(Colours[3 * i + 2] << 2), 0};

  // Refuse a picture without pixels, and a file too short for its pixels before allocating them.
  CheckPictureSize(W, H, 8);
  if (int64_t(W) * H > Stream.Remaining()) throw EReadError(kStreamReadError);
  Clear();
  SetPixelFormat(pf8bit);
  SetPalette(std::move(Palette));
  SetSize(W, H);
  for (int Row = 0; Row < H; ++Row) Stream.ReadBuffer(ScanLine(Row), W);
}

}  // namespace kw
