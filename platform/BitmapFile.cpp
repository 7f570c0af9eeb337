// Windows-bitmap files: reading every common variant and writing the bitmap's own format.
//
// File layout (all numbers little-endian):
//   BITMAPFILEHEADER  14 bytes: "BM", file size, 2 reserved words, offset of the pixel data
//   info header       its first dword is its size:
//                       12       OS/2 core: 16-bit width and height, planes, bit count
//                       16..64   OS/2 v2: as below up to its size (compression 3 and 4 mean
//                                Huffman and RLE24 there, which we refuse)
//                       40       BITMAPINFOHEADER: width, height (negative: rows top down),
//                                planes, bit count, compression, image size, resolution,
//                                colours used, colours important
//                       52, 56   the same plus red, green, blue (and alpha) masks
//                       108, 124 V4 / V5: masks, colour space, gamma, (profile)
//   bit masks         BI_BITFIELDS (3 dwords) / BI_ALPHABITFIELDS (4) after a 40-byte header
//   palette           4 bytes per entry (blue, green, red, 0); 3 bytes after an OS/2 core header
//   pixel data        at the file header's offset; rows bottom up, each padded to 4 bytes, or
//                     run-length coded (RLE8, RLE4)
//
// Real files get the offsets and sizes wrong in many ways: the file size and image size fields
// are ignored, a palette is only as long as the bytes before the pixel data, and an offset that
// points outside the file is replaced by the end of the palette.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "platform/BitmapFile.h"

#include "platform/AlphaChannel.h"
#include "platform/Bitmap.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"
#include "platform/PixelRows.h"

namespace kw {

namespace {

constexpr const char* kInvalid = "Bitmap image is not valid";

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5, BI_ALPHABITFIELDS = 6 };

void Put16(uint8_t* P, uint32_t V) { P[0] = uint8_t(V), P[1] = uint8_t(V >> 8); }
void Put32(uint8_t* P, uint32_t V) { Put16(P, V), Put16(P + 2, V >> 16); }

// What the headers say, after the sanity checks.
struct THeader {
  int64_t Width = 0, Height = 0;  // Height > 0 here; TopDown tells the row order
  bool TopDown = false;
  int BitCount = 0;
  uint32_t Compression = BI_RGB;
  uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha of a bit-field picture
  uint32_t HeaderMasks[4] = {0, 0, 0, 0};  // the mask fields of the info header, whatever the compression
  bool V4 = false;                         // a V4 or V5 header
  bool Core = false;                 // OS/2 core header: 3-byte palette entries
  int64_t PaletteCount = 0;          // entries the file holds
  int64_t DataOffset = 0;            // relative to the start of the file header
};

// One colour channel of a bit-field pixel, scaled to 0..255 through a table.
class TChannel {
public:
  void Init(uint32_t Mask) {
    FMask = Mask;
    FShift = Mask ? std::countr_zero(Mask) : 0;
    uint32_t Max = Mask >> FShift;
    // Wide channels keep their top 16 bits, so the table stays small.
    while (Max > 0xFFFF) Max >>= 1, ++FShift;
    FMax = Max;
    FTable.resize(size_t(Max) + 1);
    for (uint32_t v = 0; v <= Max; ++v) FTable[v] = Max ? uint8_t((uint64_t(v) * 255 + Max / 2) / Max) : 0;
  }
  uint8_t operator()(uint32_t Pixel) const {
    uint32_t v = (Pixel & FMask) >> FShift;
    return FTable[std::min(v, FMax)];
  }

private:
  uint32_t FMask = 0, FMax = 0;
  int FShift = 0;
  std::vector<uint8_t> FTable;
};

THeader ReadHeaders(TStream& Stream, int64_t Start, int64_t FileSize) {
  uint8_t FileHeader[14];
  Stream.ReadBuffer(FileHeader, 14);
  TByteReader F(FileHeader, 14);
  if (F.U8() != 'B' || F.U8() != 'M') throw EInvalidGraphic(kInvalid);
  F.Skip(8);  // file size, reserved words
  const uint32_t OffBits = F.U32LE();

  // The info header, zero past its own size, so that short variants read as their longer kin
  // with the missing fields 0.
  uint8_t Info[124] = {};
  Stream.ReadBuffer(Info, 4);
  const uint32_t HeaderSize = TByteReader(Info, 4).U32LE();
  if (HeaderSize != 12 && (HeaderSize < 16 || HeaderSize > 0x10000)) throw EInvalidGraphic(kInvalid);
  if (HeaderSize - 4 > Stream.Remaining()) throw EReadError(kStreamReadError);
  Stream.ReadBuffer(Info + 4, std::min<uint32_t>(HeaderSize, 124) - 4);
  if (HeaderSize > 124) Stream.Seek(HeaderSize - 124, TSeekOrigin::soCurrent);

  // The planes field is not checked: writers get it wrong too often to refuse a file for it.
  THeader H;
  TByteReader I(Info, sizeof Info);
  I.Skip(4);
  bool OS2v2 = HeaderSize >= 16 && HeaderSize <= 64 && HeaderSize != 40 && HeaderSize != 52 && HeaderSize != 56;
  uint32_t ClrUsed = 0;
  if (HeaderSize == 12) {
    H.Core = true;
    H.Width = I.U16LE();
    H.Height = I.U16LE();
    I.Skip(2);  // planes
    H.BitCount = I.U16LE();
  } else {
    H.Width = I.I32LE();
    H.Height = I.I32LE();
    I.Skip(2);  // planes
    H.BitCount = I.U16LE();
    H.Compression = I.U32LE();  // zero in a 16-byte OS/2 v2 header
    I.Skip(12);                 // image size, resolution
    ClrUsed = I.U32LE();
    I.Skip(4);  // colours important
    // Masks of 52- and 56-byte headers and of V4/V5 (zero in shorter headers)
    for (uint32_t& M : H.HeaderMasks) M = I.U32LE();
    H.V4 = HeaderSize >= 108;
  }
  if (OS2v2 && (H.Compression == 3 || H.Compression == 4))  // Huffman 1D and RLE24 there
    throw EInvalidGraphic(std::string(kInvalid) + " (OS/2 " + (H.Compression == 3 ? "Huffman" : "RLE24") +
                          " compression is not supported)");
  if (OS2v2 && H.Compression > BI_RLE4) throw EInvalidGraphic(kInvalid);
  if (H.Compression == BI_JPEG || H.Compression == BI_PNG)
    throw EInvalidGraphic(std::string(kInvalid) + " (bitmaps with embedded " +
                          (H.Compression == BI_JPEG ? "JPEG" : "PNG") + " data are not supported)");
  if (H.Compression > BI_ALPHABITFIELDS) throw EInvalidGraphic(kInvalid);

  if (H.Height < 0) H.Height = -H.Height, H.TopDown = true;
  if (H.Width <= 0 || H.Height <= 0) throw EInvalidGraphic(kInvalid);
  switch (H.BitCount) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: throw EInvalidGraphic(kInvalid);
  }
  bool Fields = H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS;
  if ((H.Compression == BI_RLE8 && H.BitCount != 8) || (H.Compression == BI_RLE4 && H.BitCount != 4) ||
      (Fields && H.BitCount != 16 && H.BitCount != 32))
    throw EInvalidGraphic(kInvalid);

  if (Fields) {
    if (HeaderSize >= 52) {
      std::copy(std::begin(H.HeaderMasks), std::end(H.HeaderMasks), H.Masks);
    } else {  // the masks follow the header
      uint8_t M[16];
      int N = H.Compression == BI_ALPHABITFIELDS ? 4 : 3;
      Stream.ReadBuffer(M, 4 * N);
      TByteReader Masks(M, size_t(4 * N));
      for (int i = 0; i < N; ++i) H.Masks[i] = Masks.U32LE();
    }
    if (!H.Masks[0] && !H.Masks[1] && !H.Masks[2]) {  // no masks at all: the defaults
      if (H.BitCount == 16) H.Masks[0] = 0x7C00, H.Masks[1] = 0x03E0, H.Masks[2] = 0x001F;
      else H.Masks[0] = 0xFF0000, H.Masks[1] = 0xFF00, H.Masks[2] = 0xFF;
    }
    if (H.BitCount == 16)
      for (uint32_t& M : H.Masks) M &= 0xFFFF;
  }

  // The palette runs from here to the pixel data, at most as many entries as the depth allows.
  int64_t PalettePos = Stream.Position() - Start;
  int EntrySize = H.Core ? 3 : 4;
  bool OffBitsSensible = OffBits >= PalettePos && OffBits < FileSize;
  if (H.BitCount <= 8) {
    int64_t Max = int64_t(1) << H.BitCount;
    int64_t Count = ClrUsed && ClrUsed < Max ? ClrUsed : Max;
    int64_t Room = (OffBitsSensible ? OffBits : FileSize) - PalettePos;
    H.PaletteCount = std::clamp<int64_t>(Room / EntrySize, 0, Count);
  }
  H.DataOffset = OffBitsSensible ? OffBits : PalettePos + H.PaletteCount * EntrySize;
  return H;
}

TPalette ReadPalette(TStream& Stream, const THeader& H) {
  int EntrySize = H.Core ? 3 : 4;
  std::vector<uint8_t> Raw = Stream.ReadBytes(H.PaletteCount * EntrySize);
  TPalette P(static_cast<size_t>(H.PaletteCount));
  for (size_t i = 0; i < P.size(); ++i) {
    const uint8_t* E = &Raw[i * EntrySize];
    P[i] = {E[2], E[1], E[0], 0};
  }
  return P;
}

// Run-length data straight into the bitmap's index rows; RowOf(n) is the bitmap row of file row
// n (file rows run bottom up unless the picture is top down). Pixels the codes never reach keep
// index 0. The data ends at an end-of-bitmap code or where the bytes end. Runs are filled a
// row span at a time, so a few codes that cover a huge picture cost no more than its memory.
template <class TRowOf>
void DecodeRLE(const std::vector<uint8_t>& Data, bool Four, int64_t Width, int64_t Height, TRowOf RowOf) {
  size_t Pos = 0;
  const size_t End = Data.size();
  int64_t x = 0, y = 0;
  uint8_t* Row = Height > 0 ? RowOf(0) : nullptr;
  auto SetNibble = [&](int64_t At, unsigned V) {
    uint8_t& B = Row[At >> 1];
    B = uint8_t(At & 1 ? (B & 0xF0) | V : (B & 0x0F) | V << 4);
  };
  // Count pixels from x on, clipped to the row: 8 bit all A, 4 bit alternately A and B.
  auto Run = [&](unsigned Count, unsigned A, unsigned B) {
    int64_t At = x;
    const int64_t To = std::min<int64_t>(x + Count, Width);
    x += Count;
    if (At >= To) return;
    if (!Four) {
      std::memset(Row + At, int(A), size_t(To - At));
      return;
    }
    if (At & 1) SetNibble(At++, A), std::swap(A, B);
    const int64_t Pairs = (To - At) / 2;
    std::memset(Row + (At >> 1), int(A << 4 | B), size_t(Pairs));
    At += 2 * Pairs;
    if (At < To) SetNibble(At, A);
  };
  auto MoveTo = [&](int64_t NewX, int64_t NewY) {
    x = NewX;
    if (NewY != y && NewY < Height) Row = RowOf(NewY);
    y = NewY;
  };
  while (Pos + 1 < End && y < Height) {
    unsigned Count = Data[Pos], Value = Data[Pos + 1];
    Pos += 2;
    if (Count > 0) {  // a run: one index, or two alternating nibbles
      if (Four) Run(Count, Value >> 4, Value & 15);
      else Run(Count, Value, Value);
      continue;
    }
    switch (Value) {
      case 0: MoveTo(0, y + 1); break;  // end of line
      case 1: return;                   // end of bitmap
      case 2:                           // delta: move right and up (down the picture in file order)
        if (Pos + 1 >= End) return;
        MoveTo(x + Data[Pos], y + Data[Pos + 1]);
        Pos += 2;
        break;
      default: {  // absolute run of Value pixels, padded to a 16-bit boundary
        const size_t Bytes = Four ? (Value + 1) / 2 : Value;
        const size_t Avail = std::min(Bytes, End - Pos);
        if (Four) {
          for (unsigned i = 0; i < Value && i / 2 < Avail; ++i, ++x) {
            const uint8_t B = Data[Pos + i / 2];
            if (x < Width) SetNibble(x, i & 1 ? B & 15 : B >> 4);
          }
        } else {
          if (x < Width) std::memcpy(Row + x, &Data[Pos], size_t(std::min<int64_t>(int64_t(Avail), Width - x)));
          x += int64_t(Avail);
        }
        Pos += Bytes + (Bytes & 1);
      }
    }
  }
}

// A bit-field pixel row to blue, green, red (and alpha) bytes.
struct TFieldConverter {
  TChannel R, G, B, A;
  bool Alpha = false;
  int Bytes = 2;
  void Convert(const uint8_t* Src, int64_t Width, uint8_t* Dst) const {
    int Out = Alpha ? 4 : 3;
    TByteReader Row(Src, size_t(Width * Bytes));
    for (int64_t x = 0; x < Width; ++x, Dst += Out) {
      uint32_t P = Bytes == 2 ? Row.U16LE() : Row.U32LE();
      Dst[0] = B(P), Dst[1] = G(P), Dst[2] = R(P);
      if (Alpha) Dst[3] = A(P);
    }
  }
};

}  // namespace

void ReadWindowsBitmap(TStream& Stream, TBitmap& Bitmap, bool RawAlpha) {
  int64_t Start = Stream.Position();
  int64_t FileSize = Stream.Size() - Start;
  THeader H = ReadHeaders(Stream, Start, FileSize);

  // Choose the bitmap's format and the way a file row becomes a bitmap row.
  enum { Copy, Expand2, Fields } Kind = Copy;
  TPixelFormat Format;
  TFieldConverter Conv;
  const uint32_t* M = H.Masks;
  bool BitFields = H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS;
  switch (H.BitCount) {
    case 1: Format = pf1bit; break;
    case 2: Format = pf4bit, Kind = Expand2; break;
    case 4: Format = pf4bit; break;
    case 8: Format = pf8bit; break;
    case 16: Format = pf15bit; break;
    case 24: Format = pf24bit; break;
    default: Format = pf32bit; break;
  }
  if (BitFields) {
    if (H.BitCount == 16 && M[0] == 0x7C00 && M[1] == 0x03E0 && M[2] == 0x001F && !M[3]) {
      Format = pf15bit;
    } else if (H.BitCount == 16 && M[0] == 0xF800 && M[1] == 0x07E0 && M[2] == 0x001F && !M[3]) {
      Format = pf16bit;
    } else if (H.BitCount == 32 && M[0] == 0xFF0000 && M[1] == 0xFF00 && M[2] == 0xFF && M[3] == 0xFF000000u) {
      Format = pf32bit;
    } else {
      Kind = Fields;
      Conv.Alpha = M[3] != 0;
      Conv.Bytes = H.BitCount / 8;
      Conv.R.Init(M[0]), Conv.G.Init(M[1]), Conv.B.Init(M[2]), Conv.A.Init(M[3]);
      Format = Conv.Alpha ? pf32bit : pf24bit;
    }
  }

  bool RLE = H.Compression == BI_RLE8 || H.Compression == BI_RLE4;
  CheckPictureSize(H.Width, H.Height, PixelFormatBits(Format));
  if (RLE && BytesPerScanLine(H.Width, PixelFormatBits(Format)) * H.Height > kUnfilledPictureBytes &&
      std::max<int64_t>(0, FileSize - H.DataOffset) / 2 * 255 < H.Width * H.Height)
    // A code pair yields at most 255 pixels; end-of-line, delta and end-of-bitmap codes pass
    // over pixels, which a large picture may not rely on.
    throw EInvalidGraphic(std::string(kInvalid) + " (the run-length data cannot fill a " + std::to_string(H.Width) +
                          " x " + std::to_string(H.Height) + " picture)");
  TPalette Palette = ReadPalette(Stream, H);
  int64_t FileStride = BytesPerScanLine(H.Width, H.BitCount);
  if (!RLE && FileStride * H.Height > FileSize - H.DataOffset) {
    // An offset past the palette that leaves too little room: try the end of the palette.
    int64_t AfterPalette = Stream.Position() - Start;
    if (FileStride * H.Height > FileSize - AfterPalette) throw EReadError(kStreamReadError);
    H.DataOffset = AfterPalette;
  }
  Stream.SetPosition(Start + H.DataOffset);

  TBitmap Result;
  Result.SetPixelFormat(Format);
  // Only an alpha mask makes the fourth byte alpha; in BI_RGB files it is padding.
  Result.Metadata().AlphaIsPadding = Format == pf32bit && !(BitFields && M[3]);
  if (H.BitCount <= 8) Result.SetPalette(Palette);
  // Every row is read below or the file is refused (run-length pictures clear all first).
  Result.SetSizeForRows(int(H.Width), int(H.Height));
  int Width = int(H.Width), Height = int(H.Height);
  auto Row = [&](int64_t FileRow) { return Result.ScanLine(int(H.TopDown ? FileRow : Height - 1 - FileRow)); };

  if (RLE) {
    int64_t Size = FileSize - H.DataOffset;
    std::vector<uint8_t> Data = Stream.ReadBytes(Size);
    std::memset(Result.Bits(), 0, size_t(Result.BytesPerScanLine()) * size_t(Height));
    DecodeRLE(Data, H.Compression == BI_RLE4, H.Width, H.Height, Row);
  } else if (Kind == Copy) {
    std::vector<uint8_t*> Rows(static_cast<size_t>(Height));
    for (int y = 0; y < Height; ++y) Rows[size_t(y)] = Row(y);
    Stream.ReadRows(Rows.data(), Rows.size(), size_t(FileStride));
  } else {
    std::vector<uint8_t> Buf(static_cast<size_t>(FileStride));
    for (int y = 0; y < Height; ++y) {
      Stream.ReadBuffer(Buf.data(), FileStride);
      if (Kind == Fields) {
        Conv.Convert(Buf.data(), Width, Row(y));
      } else {  // 2-bit indices into nibbles
        uint8_t* D = Row(y);
        for (int x = 0; x < Width; x += 2) {
          unsigned a = (Buf[x >> 2] >> (6 - 2 * (x & 3))) & 3;
          unsigned b = x + 1 < Width ? (Buf[(x + 1) >> 2] >> (6 - 2 * ((x + 1) & 3))) & 3 : 0;
          D[x >> 1] = uint8_t(a << 4 | b);
        }
      }
    }
  }
  // The fourth byte is alpha only where a mask says so: bit fields, or a V4/V5 header's alpha
  // mask. Without one (BI_RGB) it is padding, and an alpha channel that is zero everywhere was
  // never set by its writer. Either way the picture is opaque.
  const bool AlphaMask = BitFields || (H.V4 && H.HeaderMasks[3] == 0xFF000000u);
  if (Format == pf32bit && !RawAlpha && (!AlphaMask || AllAlphaZero(Result))) MakeOpaque(Result);
  Bitmap = std::move(Result);
}

void ReadWindowsBitmap(TStream& Stream, TBitmap& Bitmap) { ReadWindowsBitmap(Stream, Bitmap, false); }

void WriteWindowsBitmap(TStream& Stream, const TBitmap& Bitmap) {
  TPixelFormat Format = Bitmap.PixelFormat();
  if (Format == pfCustom) throw EInvalidGraphic("Ungültiges Pixelformat");
  int Bits = Bitmap.BitsPerPixel();
  TPalette Palette;
  if (Bits <= 8) {
    Palette = Bitmap.Palette().empty() ? DefaultPalette(Format) : Bitmap.Palette();
    if (Palette.size() > (size_t(1) << Bits)) Palette.resize(size_t(1) << Bits);
  }
  bool Fields = Format == pf16bit;
  int64_t Stride = BytesPerScanLine(Bitmap.Width(), Bits);
  int64_t ImageSize = Stride * Bitmap.Height();
  uint32_t OffBits = uint32_t(14 + 40 + (Fields ? 12 : 0) + 4 * Palette.size());
  int64_t FileSize = OffBits + ImageSize;
  if (FileSize > 0xFFFFFFFFll) throw EInvalidGraphic("Bitmap is too large for a bitmap file");

  std::vector<uint8_t> Head(OffBits, 0);
  uint8_t* P = Head.data();
  P[0] = 'B', P[1] = 'M';
  Put32(P + 2, uint32_t(FileSize));
  Put32(P + 10, OffBits);
  P += 14;
  Put32(P, 40);
  Put32(P + 4, uint32_t(Bitmap.Width()));
  Put32(P + 8, uint32_t(Bitmap.Height()));  // positive: rows bottom up
  Put16(P + 12, 1);
  Put16(P + 14, uint32_t(Bits));
  Put32(P + 16, Fields ? BI_BITFIELDS : BI_RGB);
  Put32(P + 20, uint32_t(ImageSize));
  Put32(P + 24, 3780), Put32(P + 28, 3780);  // 96 pixels per inch
  Put32(P + 32, uint32_t(Palette.size()));
  P += 40;
  if (Fields) Put32(P, 0xF800), Put32(P + 4, 0x07E0), Put32(P + 8, 0x001F), P += 12;
  for (const TPaletteEntry& E : Palette) P[0] = E.peBlue, P[1] = E.peGreen, P[2] = E.peRed, P[3] = 0, P += 4;
  Stream.WriteBuffer(Head.data(), int64_t(Head.size()));
  // Rows bottom up.
  std::vector<const uint8_t*> Rows(static_cast<size_t>(Bitmap.Height()));
  for (int y = 0; y < Bitmap.Height(); ++y) Rows[size_t(y)] = Bitmap.ScanLine(Bitmap.Height() - 1 - y);
  Stream.WriteRows(Rows.data(), Rows.size(), size_t(Stride));
}

}  // namespace kw
