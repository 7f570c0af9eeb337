// Bitmaps in metafile records: an info header (BITMAPCOREHEADER of 12 bytes, BITMAPINFOHEADER of
// 40 bytes or one of its longer versions), colour masks after a 40-byte header for BI_BITFIELDS,
// a colour table, then the rows. The rows are decoded by the Windows-bitmap reader, fed a file
// header in front of the record's pieces.
#include "platform/metafile/MetafileDib.h"

#include "platform/QtImage.h"

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace kw {

namespace {

enum : uint32_t { BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5, BI_ALPHABITFIELDS = 6 };

struct TDibLayout {
  bool BottomUp = true;
  uint32_t Compression = 0;
  size_t InfoBytes = 0;  // header, masks and colour table
  size_t TableAt = 0, Colors = 0, EntrySize = 4;
};

// The default logical palette: the twenty static colours.
const std::vector<QRgb>& DefaultPalette() {
  static const std::vector<QRgb> P = {
      qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),   qRgb(0, 0, 128),
      qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192), qRgb(192, 220, 192), qRgb(166, 202, 240),
      qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),
      qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255)};
  return P;
}

TDibLayout ReadLayout(TMfReader R, uint32_t Usage) {
  TDibLayout D;
  uint32_t Size = R.U32();
  uint32_t Bits, ColorsUsed = 0, EntrySize = Usage == 1 ? 2 : 4;
  if (Size == 12) {
    R.Skip(6);
    Bits = R.U16();
    if (Usage != 1) EntrySize = 3;
  } else if (Size >= 40) {
    R.Skip(4);
    D.BottomUp = R.I32() >= 0;
    R.Skip(2);
    Bits = R.U16();
    D.Compression = R.U32();
    R.Skip(12);
    ColorsUsed = R.U32();
    R.Seek(Size);
    if (Size == 40 && D.Compression == BI_BITFIELDS) R.Skip(12);
    if (Size == 40 && D.Compression == BI_ALPHABITFIELDS) R.Skip(16);
  } else {
    MetafileError("unknown bitmap header");
  }
  uint64_t Count = ColorsUsed ? ColorsUsed : Bits <= 8 ? uint64_t(1) << Bits : 0;
  R.NeedItems(Count, EntrySize);
  D.TableAt = R.Pos();
  D.Colors = size_t(Count);
  D.EntrySize = EntrySize;
  D.InfoBytes = R.Pos() + size_t(Count) * EntrySize;
  return D;
}

}  // namespace

QImage DecodeDib(TMfReader Info, TMfReader Bits, uint32_t Usage, const std::vector<QRgb>& Palette, bool* BottomUp) {
  TDibLayout D = ReadLayout(Info, Usage);
  if (BottomUp) *BottomUp = D.BottomUp;
  if (D.Compression == BI_JPEG || D.Compression == BI_PNG) {
    QImage Img = QImage::fromData(QByteArrayView(Bits.Data(), qsizetype(Bits.Size())));
    return Img.isNull() ? Img : Img.convertToFormat(QImage::Format_RGB32);
  }
  std::vector<uint8_t> Header(Info.Data(), Info.Data() + D.InfoBytes);
  if (Usage == 1) {
    // Palette indexes become the colours they name (RGBQUAD, or RGBTRIPLE after a core header).
    const std::vector<QRgb>& Pal = Palette.empty() ? DefaultPalette() : Palette;
    const size_t Out = Info.U32() == 12 ? 3 : 4;
    Header.resize(D.TableAt);
    TMfReader T = Info.Sub(D.TableAt, D.Colors * 2);
    for (size_t i = 0; i < D.Colors; ++i) {
      const QRgb C = Pal[T.U16() % Pal.size()];
      Header.insert(Header.end(), {uint8_t(qBlue(C)), uint8_t(qGreen(C)), uint8_t(qRed(C))});
      if (Out == 4) Header.push_back(0);
    }
  }
  std::vector<uint8_t> File = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t Offset = uint32_t(14 + Header.size());
  for (int i = 0; i < 4; ++i) File[10 + i] = uint8_t(Offset >> (8 * i));
  File.insert(File.end(), Header.begin(), Header.end());
  File.insert(File.end(), Bits.Data(), Bits.Data() + Bits.Size());
  TMemoryStream Stream(std::move(File));
  TBitmap B;
  try {
    ReadWindowsBitmap(Stream, B);
  } catch (const EReadError&) {
    MetafileError("bitmap data too short");
  }

  return BitmapToImage(B);
}

QImage DecodePackedDib(TMfReader Packed, uint32_t Usage, const std::vector<QRgb>& Palette, bool* BottomUp) {
  size_t InfoBytes = ReadLayout(Packed, Usage).InfoBytes;
  return DecodeDib(Packed.Sub(0, InfoBytes), Packed.Sub(InfoBytes, Packed.Size() - InfoBytes), Usage, Palette,
                   BottomUp);
}

}  // namespace kw
