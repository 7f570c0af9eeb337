// Bitmaps in metafile records: a BITMAPCOREHEADER (12 bytes) or BITMAPINFOHEADER (40 bytes and
// its longer versions), colour masks for BI_BITFIELDS, a colour table for 1, 4 and 8 bits, and
// rows padded to 4 bytes, bottom row first unless the height is negative.
#include "platform/MetafileDib.h"

#include <bit>
#include <vector>

#include "platform/Bitmap.h"

namespace kw {

namespace {

enum : uint32_t { BI_RGB = 0, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5, BI_ALPHABITFIELDS = 6 };

struct TDibInfo {
  int64_t Width = 0, Height = 0;
  bool BottomUp = true;
  int Bits = 0;
  uint32_t Compression = BI_RGB;
  uint32_t Masks[3] = {0, 0, 0};
  std::vector<QRgb> Colors;
  bool PaletteIndexes = false;
  size_t InfoBytes = 0;  // header, masks and colour table
};

// The header must start at offset 0 of R, because the seeks below are absolute. R is a copy, so
// the caller's position does not move.
TDibInfo ReadInfo(TMfReader R, uint32_t Usage) {
  TDibInfo D;
  uint32_t Size = R.U32();
  size_t ColorsUsed = 0, EntrySize = 4;
  if (Size == 12) {
    D.Width = R.U16();
    D.Height = R.U16();
    R.Skip(2);
    D.Bits = R.U16();
    EntrySize = 3;
  } else if (Size >= 40) {
    D.Width = R.I32();
    D.Height = R.I32();
    R.Skip(2);
    D.Bits = R.U16();
    D.Compression = R.U32();
    R.Skip(12);
    ColorsUsed = R.U32();
    R.Skip(4);
    if (D.Compression == BI_BITFIELDS || D.Compression == BI_ALPHABITFIELDS) {
      // The masks follow a 40-byte header and are part of the longer ones.
      R.Seek(40);
      for (uint32_t& M : D.Masks) M = R.U32();
      // Moves to the colour table: offset 52 or 56 behind a 40-byte header with three or four
      // masks, otherwise the end of the longer header.
      R.Seek(Size == 40 ? 40 + (D.Compression == BI_ALPHABITFIELDS ? 16 : 12) : Size);
    } else {
      R.Seek(Size);
    }
  } else {
    MetafileError("unknown bitmap header");
  }
  // Height is 64 bits wide, so negating even the smallest 32-bit value cannot overflow.
  if (D.Height < 0) D.Height = -D.Height, D.BottomUp = false;
  if (D.Width < 0) MetafileError("bad bitmap size");
  if (D.Bits != 1 && D.Bits != 4 && D.Bits != 8 && D.Bits != 16 && D.Bits != 24 && D.Bits != 32 &&
      D.Compression != BI_JPEG && D.Compression != BI_PNG)
    MetafileError("bad bitmap depth");
  CheckPictureSize(D.Width, D.Height, 32);
  // A count of zero means a full table up to 8 bits: 4 bits give 16 entries. Deeper bitmaps may
  // still carry a table, which has to be read to find where it ends.
  size_t Count = ColorsUsed ? ColorsUsed : D.Bits <= 8 ? size_t(1) << D.Bits : 0;
  D.PaletteIndexes = Usage == 1;
  if (D.PaletteIndexes) EntrySize = 2;
  // Checked before the loop, so an absurd count fails before Colors grows.
  R.NeedItems(Count, EntrySize);
  for (size_t i = 0; i < Count; ++i) {
    if (D.PaletteIndexes) {
      // These entries are 16-bit palette indexes, not colours. They are stepped over just to keep
      // InfoBytes right; DecodeDib returns a null image for them.
      R.Skip(2);
      continue;
    }
    uint8_t B = R.U8(), G = R.U8(), Rd = R.U8();
    if (EntrySize == 4) R.Skip(1);
    D.Colors.push_back(qRgb(Rd, G, B));
  }
  D.InfoBytes = R.Pos();
  return D;
}

// A channel from a BI_BITFIELDS mask, scaled to 8 bits.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0, Bits = 0;
  explicit TChannel(uint32_t M) : Mask(M) {
    if (!M) return;
    Shift = std::countr_zero(M);
    Bits = std::popcount(M);
  }
  int Get(uint32_t Px) const {
    if (!Mask) return 0;
    uint32_t V = (Px & Mask) >> Shift;
    if (Bits >= 8) return int(V >> (Bits - 8));
    // Stretches a narrow channel to the full range: for mask 0x7C00, Shift is 10 and Bits is 5, so
    // 31 becomes 255 and 16 becomes 131. Wider channels lose their low bits instead.
    return int(V * 255 / ((1u << Bits) - 1));
  }
};

QImage DecodeRows(const TDibInfo& D, TMfReader Bits) {
  // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which take 12 bytes.
  const int64_t Stride = (D.Width * D.Bits + 31) / 32 * 4;
  // The loops below read through a raw pointer, outside the reader's checks, so this one test has
  // to cover all rows.
  if (Stride * D.Height > int64_t(Bits.Size())) MetafileError("bitmap data too short");
  QImage Img(int(D.Width), int(D.Height), QImage::Format_RGB32);
  if (Img.isNull()) return Img;
  uint32_t Masks[3] = {D.Masks[0], D.Masks[1], D.Masks[2]};
  // Uncompressed 16-bit pixels carry no masks and are 5-5-5, with the top bit unused.
  if (D.Compression == BI_RGB && D.Bits == 16) Masks[0] = 0x7C00, Masks[1] = 0x03E0, Masks[2] = 0x001F;
  if (D.Compression == BI_RGB && D.Bits == 32) Masks[0] = 0xFF0000, Masks[1] = 0xFF00, Masks[2] = 0xFF;
  const TChannel Rc(Masks[0]), Gc(Masks[1]), Bc(Masks[2]);
  // An index beyond a short colour table gives black instead of reading past it.
  auto Color = [&](uint32_t Index) { return Index < D.Colors.size() ? D.Colors[Index] : qRgb(0, 0, 0); };
  for (int64_t y = 0; y < D.Height; ++y) {
    // With a height of 3 and the bottom row first, output row 0 comes from stored row 2.
    const uint8_t* Src = Bits.Data() + (D.BottomUp ? D.Height - 1 - y : y) * Stride;
    QRgb* Dst = reinterpret_cast<QRgb*>(Img.scanLine(int(y)));
    switch (D.Bits) {
      case 1:
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        for (int64_t x = 0; x < D.Width; ++x) Dst[x] = Color(Src[x >> 3] >> (7 - (x & 7)) & 1);
        break;
      case 4:
        for (int64_t x = 0; x < D.Width; ++x) Dst[x] = Color(Src[x >> 1] >> (x & 1 ? 0 : 4) & 15);
        break;
      case 8:
        for (int64_t x = 0; x < D.Width; ++x) Dst[x] = Color(Src[x]);
        break;
      case 16:
        for (int64_t x = 0; x < D.Width; ++x) {
          uint32_t Px = uint32_t(Src[2 * x] | Src[2 * x + 1] << 8);
          Dst[x] = qRgb(Rc.Get(Px), Gc.Get(Px), Bc.Get(Px));
        }
        break;
      case 24:
        for (int64_t x = 0; x < D.Width; ++x) Dst[x] = qRgb(Src[3 * x + 2], Src[3 * x + 1], Src[3 * x]);
        break;
      // Only 32 bits can arrive here, as ReadInfo refuses other depths for the compressions
      // DecodeDib passes on.
      default:
        for (int64_t x = 0; x < D.Width; ++x) {
          const uint8_t* S = Src + 4 * x;
          uint32_t Px = uint32_t(S[0]) | uint32_t(S[1]) << 8 | uint32_t(S[2]) << 16 | uint32_t(S[3]) << 24;
          Dst[x] = qRgb(Rc.Get(Px), Gc.Get(Px), Bc.Get(Px));
        }
        break;
    }
  }
  return Img;
}

}  // namespace

// Malformed headers and short pixel data throw, while forms that are not decoded give a null
// image, so callers must handle both. BottomUp is set before either kind of null return.
QImage DecodeDib(TMfReader Info, TMfReader Bits, uint32_t Usage, bool* BottomUp) {
  TDibInfo D = ReadInfo(Info, Usage);
  if (BottomUp) *BottomUp = D.BottomUp;
  if (D.Compression == BI_JPEG || D.Compression == BI_PNG) {
    // The data is a complete image file, so its own size and depth count, not those in the bitmap
    // header.
    QImage Img = QImage::fromData(QByteArrayView(Bits.Data(), qsizetype(Bits.Size())));
    return Img.isNull() ? Img : Img.convertToFormat(QImage::Format_RGB32);
  }
  if (D.PaletteIndexes || D.Width == 0 || D.Height == 0) return QImage();
  if (D.Compression != BI_RGB && D.Compression != BI_BITFIELDS && D.Compression != BI_ALPHABITFIELDS) return QImage();
  return DecodeRows(D, Bits);
}

QImage DecodePackedDib(TMfReader Packed, uint32_t Usage, bool* BottomUp) {
  TDibInfo D = ReadInfo(Packed, Usage);
  // The pixels follow the colour table directly: an 8-bit bitmap with a 40-byte header and a full
  // table has them at 40 + 256 * 4 = 1064. DecodeDib then parses the header again from its own
  // slice.
  TMfReader Bits = Packed.Sub(D.InfoBytes, Packed.Size() - D.InfoBytes);
  return DecodeDib(Packed.Sub(0, D.InfoBytes), Bits, Usage, BottomUp);
}

}  // namespace kw
