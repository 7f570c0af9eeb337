// EXIF orientation. The block is a little TIFF file: a byte-order mark, 42, the offset of the
// first directory, then 12-byte entries (tag, type, count, value). Orientation is tag 0x0112, a
// SHORT whose value sits in the entry itself.
#include "platform/PictureMetadata.h"

#include <cstring>

#include "platform/PixelRows.h"

namespace kw {

namespace {
// The byte offset of the orientation entry's value, or 0 when the block has none.
size_t OrientationValueOffset(std::span<const uint8_t> E) {
  if (E.size() < 8) return 0;
  const bool Big = E[0] == 'M' && E[1] == 'M';
  if (!Big && !(E[0] == 'I' && E[1] == 'I')) return 0;
  auto U16 = [&](size_t At) { return Big ? unsigned(E[At] << 8 | E[At + 1]) : unsigned(E[At + 1] << 8 | E[At]); };
  auto U32 = [&](size_t At) { return uint64_t(U16(Big ? At : At + 2)) << 16 | U16(Big ? At + 2 : At); };
  const uint64_t Dir = U32(4);
  if (Dir + 2 > E.size()) return 0;
  const unsigned Count = U16(size_t(Dir));
  for (unsigned i = 0; i < Count; ++i) {
    const uint64_t Entry = Dir + 2 + uint64_t(i) * 12;
    if (Entry + 12 > E.size()) return 0;
    if (U16(size_t(Entry)) == 0x0112 && U16(size_t(Entry) + 2) == 3) return size_t(Entry) + 8;
  }
  return 0;
}
}  // namespace

int ExifOrientation(std::span<const uint8_t> Exif) {
  const size_t At = OrientationValueOffset(Exif);
  if (!At) return 1;
  const unsigned V = Exif[0] == 'M' ? unsigned(Exif[At] << 8 | Exif[At + 1]) : unsigned(Exif[At + 1] << 8 | Exif[At]);
  return V >= 1 && V <= 8 ? int(V) : 1;
}

void ResetExifOrientation(std::vector<uint8_t>& Exif) {
  const size_t At = OrientationValueOffset(Exif);
  if (!At) return;
  const bool Big = Exif[0] == 'M';
  Exif[At] = Big ? 0 : 1;
  Exif[At + 1] = Big ? 1 : 0;
}

std::vector<uint8_t> StripExifPrefix(std::span<const uint8_t> Block) {
  static constexpr uint8_t Prefix[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (Block.size() >= 6 && std::memcmp(Block.data(), Prefix, 6) == 0) Block = Block.subspan(6);
  return {Block.begin(), Block.end()};
}

std::string IccColourSpace(std::span<const uint8_t> Profile) {
  // The profile header: size, CMM, version, class, then the data colour space at byte 16.
  if (Profile.size() < 128) return "";
  return std::string(Profile.begin() + 16, Profile.begin() + 20);
}

void ApplyOrientation(TBitmap& Bitmap, int Orientation) {
  if (Orientation < 2 || Orientation > 8 || Bitmap.Width() == 0 || Bitmap.Height() == 0) return;
  const int W = Bitmap.Width(), H = Bitmap.Height();
  const bool Swap = Orientation >= 5;  // 5..8 exchange rows and columns
  const int NW = Swap ? H : W, NH = Swap ? W : H;
  // Work on 32-bit pixels; palette pictures go through their indices as bytes.
  const bool Indexed = Bitmap.PixelFormat() == pf1bit || Bitmap.PixelFormat() == pf4bit || Bitmap.PixelFormat() == pf8bit;
  std::vector<uint32_t> Src(size_t(W) * H);
  std::vector<uint8_t> Row(size_t(W) * 4);
  for (int y = 0; y < H; ++y) {
    if (Indexed) {
      RepackIndices(Bitmap.ScanLine(y), Bitmap.BitsPerPixel(), Row.data(), 8, W);
      for (int x = 0; x < W; ++x) Src[size_t(y) * W + x] = Row[x];
    } else {
      Bitmap.ReadRowBGRA(y, Row.data());
      std::memcpy(&Src[size_t(y) * W], Row.data(), size_t(W) * 4);
    }
  }
  TBitmap Out;
  Out.SetPixelFormat(Indexed ? Bitmap.PixelFormat() : (Bitmap.PixelFormat() == pf32bit ? pf32bit : pf24bit));
  if (Indexed) Out.SetPalette(Bitmap.Palette());
  Out.SetSize(NW, NH);
  Out.Metadata() = Bitmap.Metadata();
  std::vector<uint8_t> OutRow(size_t(NW) * 4);
  for (int y = 0; y < NH; ++y) {
    for (int x = 0; x < NW; ++x) {
      // (sx, sy): the stored pixel that shows at (x, y) once upright.
      int sx = x, sy = y;
      switch (Orientation) {
        case 2: sx = W - 1 - x; break;
        case 3: sx = W - 1 - x, sy = H - 1 - y; break;
        case 4: sy = H - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = H - 1 - x; break;
        case 7: sx = W - 1 - y, sy = H - 1 - x; break;
        case 8: sx = W - 1 - y, sy = x; break;
      }
      const uint32_t P = Src[size_t(sy) * W + sx];
      if (Indexed) OutRow[x] = uint8_t(P);
      else std::memcpy(&OutRow[size_t(x) * 4], &P, 4);
    }
    if (Indexed) RepackIndices(OutRow.data(), 8, Out.ScanLine(y), Out.BitsPerPixel(), NW);
    else Out.WriteRowBGRA(y, OutRow.data());
  }
  Bitmap = std::move(Out);
}

}  // namespace kw
