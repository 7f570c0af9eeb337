// Icon files:
//   ICONDIR        reserved 0, type (1 icon, 2 cursor), entry count
//   ICONDIRENTRY   per entry: width, height (0 means 256), colour count, reserved, planes,
//                  bit count (hot spot for cursors), size and offset of the entry's data
//   entry data     either a PNG file, or a BITMAPINFOHEADER whose height counts the XOR
//                  (colour) bitmap and the AND mask together, its palette, the XOR rows and the
//                  1-bit AND mask rows, both bottom up and padded to 4 bytes.
// The directory's sizes are often wrong, so entries are chosen by the sizes in their own
// headers. Only the chosen entry is decoded.
#include "platform/Icon.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/BitmapFile.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"
#include "platform/PngDecode.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TIcon, TGraphic)

namespace {

constexpr const char* kInvalid = "Icon image is not valid";
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct TEntry {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  bool Png = false;
  int64_t Width = 0, Height = 0;  // PNG entries: up to 2^32 - 1 each
  int Bits = 0;
  uint64_t Area() const { return uint64_t(Width) * uint64_t(Height); }
};

// The entry's own idea of its size and depth; false when its data cannot be an image.
bool Describe(TEntry& E) {
  if (E.Size >= 33 && std::memcmp(E.Data, kPngSignature, 8) == 0) {
    // IHDR: width, height, bit depth, colour type
    static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    TByteReader Ihdr(E.Data + 16, 10);
    E.Png = true;
    E.Width = Ihdr.U32BE();
    E.Height = Ihdr.U32BE();
    const int Depth = Ihdr.U8(), Type = Ihdr.U8();
    E.Bits = Depth * (Type <= 6 ? kChannels[Type] : 0);
    return true;
  }
  if (E.Size < 40) return false;
  TByteReader Info(E.Data, 40);
  const uint32_t HeaderSize = Info.U32LE();
  if (HeaderSize < 40 || HeaderSize > E.Size) return false;
  E.Width = Info.I32LE();
  E.Height = Info.I32LE() / 2;
  Info.Skip(2);  // planes
  E.Bits = Info.U16LE();
  return E.Width > 0 && E.Height > 0;
}

// A BMP entry: the colour bitmap through the Windows-bitmap reader (given a file header and its
// true height), then the AND mask, or the alpha channel of a 32-bit entry that has one.
void DecodeBitmapEntry(const TEntry& E, TBitmap& Out) {
  TByteReader Info(E.Data, 40);
  const uint32_t HeaderSize = Info.U32LE();
  Info.Skip(12);  // width, height, planes, bit count
  const uint32_t Compression = Info.U32LE();
  Info.Skip(12);  // image size, resolution
  const uint32_t ClrUsed = Info.U32LE();
  int64_t Colours = E.Bits <= 8 ? (ClrUsed && ClrUsed < (1u << E.Bits) ? ClrUsed : 1u << E.Bits) : ClrUsed;
  int64_t Masks = HeaderSize == 40 && Compression == 3 ? 12 : 0;
  int64_t XorOffset = HeaderSize + Masks + 4 * Colours;

  std::vector<uint8_t> File(14 + E.Size);
  File[0] = 'B', File[1] = 'M';
  uint32_t OffBits = uint32_t(std::min<int64_t>(14 + XorOffset, 0xFFFFFFFF));
  for (int i = 0; i < 4; ++i) File[10 + i] = uint8_t(OffBits >> (8 * i));
  std::memcpy(&File[14], E.Data, E.Size);
  for (int i = 0; i < 4; ++i) File[14 + 8 + i] = uint8_t(uint32_t(E.Height) >> (8 * i));
  TMemoryStream Stream(std::move(File));
  TBitmap Colour;
  ReadWindowsBitmap(Stream, Colour, true);  // the fourth byte of 32-bit entries is their alpha

  int W = Colour.Width(), H = Colour.Height();
  TBitmap Result;
  Result.SetPixelFormat(pf32bit);
  Result.SetSize(W, H);
  for (int y = 0; y < H; ++y) Colour.ReadRowBGRA(y, Result.ScanLine(y));

  bool HasAlpha = false;
  if (Colour.PixelFormat() == pf32bit)
    for (int y = 0; y < H && !HasAlpha; ++y) {
      const uint8_t* R = Result.ScanLine(y);
      for (int x = 0; x < W; ++x)
        if (R[4 * x + 3]) HasAlpha = true;
    }
  if (!HasAlpha) {
    // The AND mask follows the colour rows; a missing or short mask leaves the pixels opaque.
    int64_t MaskStride = BytesPerScanLine(W, 1);
    int64_t MaskOffset = XorOffset + BytesPerScanLine(W, E.Bits) * H;
    for (int y = 0; y < H; ++y) {
      uint8_t* R = Result.ScanLine(y);
      int64_t RowOffset = MaskOffset + MaskStride * (H - 1 - y);
      bool Present = RowOffset + MaskStride <= int64_t(E.Size);
      const uint8_t* M = Present ? E.Data + RowOffset : nullptr;
      for (int x = 0; x < W; ++x) R[4 * x + 3] = M && (M[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
    }
  }
  Out = std::move(Result);
}

}  // namespace

void TIcon::LoadFromStream(TStream& Stream) {
  std::vector<uint8_t> Data = Stream.ReadBytes(Stream.Remaining());
  TByteReader R(Data);
  const uint16_t Reserved = R.U16LE(), Type = R.U16LE(), Count = R.U16LE();
  if (Reserved != 0 || (Type != 1 && Type != 2) || Count == 0) throw EInvalidGraphic(kInvalid);
  TByteReader Directory = R.Sub(16 * uint64_t(Count));

  // The largest entry, then the deepest; the first of equals.
  TEntry Best;
  bool Found = false;
  for (size_t i = 0; i < Count; ++i) {
    TByteReader D = Directory.Sub(16);
    D.Skip(8);  // width, height, colours, reserved, planes, bit count: the entry's own header decides
    const uint32_t Size = D.U32LE(), Offset = D.U32LE();
    if (Offset >= Data.size()) continue;
    TEntry E;
    E.Data = &Data[Offset];
    E.Size = std::min<size_t>(Size, Data.size() - Offset);
    if (!Describe(E)) continue;
    if (!Found || E.Area() > Best.Area() || (E.Area() == Best.Area() && E.Bits > Best.Bits))
      Best = E, Found = true;
  }
  if (!Found) throw EInvalidGraphic(kInvalid);

  CheckPictureSize(Best.Width, Best.Height, 32);
  // A large BMP entry must bring data that could fill it, two bytes making at most a run of 255
  // pixels: a few bytes would otherwise make a huge 32-bit picture, converted pixel by pixel.
  if (!Best.Png && Best.Area() * 4 > uint64_t(kUnfilledPictureBytes) && Best.Area() > Best.Size / 2 * 255)
    throw EInvalidGraphic(std::string(kInvalid) + " (the bitmap data cannot fill the picture)");
  // A PNG entry's data is checked to fill its picture before that is allocated (DecodePngToBitmap).
  TBitmap Image;
  if (Best.Png) DecodePngToBitmap(Best.Data, Best.Size, Image);
  else DecodeBitmapEntry(Best, Image);
  FImage = std::move(Image);
  FData = std::move(Data);
}

void TIcon::SaveToStream(TStream& Stream) { Stream.WriteBuffer(FData.data(), int64_t(FData.size())); }

void TIcon::Draw(TCanvas& Canvas, const TRect& Rect) {
  TBitmap& Dest = Canvas.Bitmap();
  if (Rect.Width() <= 0 || Rect.Height() <= 0 || FImage.Empty()) return;
  int W = FImage.Width(), H = FImage.Height();
  int X0 = std::max(0, Rect.Left), X1 = std::min(Dest.Width(), Rect.Right);
  if (X0 >= X1) return;
  std::vector<uint8_t> Row(size_t(Dest.Width()) * 4);
  // Source column of each destination column, computed once.
  std::vector<int> Column(size_t(X1 - X0));
  for (int x = X0; x < X1; ++x) Column[size_t(x - X0)] = int(int64_t(x - Rect.Left) * W / Rect.Width());
  for (int y = std::max(0, Rect.Top); y < std::min(Dest.Height(), Rect.Bottom); ++y) {
    const uint8_t* Src = FImage.ScanLine(int(int64_t(y - Rect.Top) * H / Rect.Height()));
    Dest.ReadRowBGRA(y, Row.data());
    for (int x = X0; x < X1; ++x) {
      const uint8_t* S = Src + 4 * Column[size_t(x - X0)];
      uint8_t* D = &Row[size_t(x) * 4];
      unsigned A = S[3];
      if (A == 255) {
        std::memcpy(D, S, 4);
      } else if (A != 0) {
        for (int c = 0; c < 3; ++c) D[c] = uint8_t((S[c] * A + D[c] * (255 - A) + 127) / 255);
        D[3] = uint8_t(A + (D[3] * (255 - A) + 127) / 255);
      }
    }
    Dest.WriteRowBGRA(y, Row.data());
  }
}

}  // namespace kw
