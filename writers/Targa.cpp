// Targa files as this unit writes and reads them.
//
//   offset  size  field
//     0      1    ID length n
//     1      1    colour-map type (0 none, 1 present)
//     2      1    image type: 1, 2, 3 uncompressed colour-mapped, truecolour, grey; 9, 10, 11 their
//                 run-length forms
//     3      2    first colour-map entry index
//     5      2    colour-map length (entries)
//     7      1    colour-map entry size (bits)
//     8      4    X and Y origin (ignored)
//    12      2    width
//    14      2    height
//    16      1    pixel depth (bits)
//    17      1    image descriptor: bit 5 set = first stored row is the top row,
//                 bit 4 set = pixels run right to left; bits 0-3 attribute bits
//    18      n    ID characters, then the colour map, then the rows
// All 16-bit fields are little-endian; colours are stored blue, green, red.
#include "writers/Targa.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/PixelRows.h"
#include "platform/Streams.h"

namespace kw {

namespace {

constexpr int kHeaderSize = 18;
constexpr int kMaxTargaSide = 65535;

uint16_t GetU16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
void PutU16(uint8_t* P, unsigned V) { P[0] = uint8_t(V); P[1] = uint8_t(V >> 8); }

bool IsIndexed(TPixelFormat F) { return F == pf1bit || F == pf4bit || F == pf8bit; }

// The 16-bit header fields cannot describe larger pictures.
void CheckTargaSize(const TBitmap& Bitmap) {
  if (Bitmap.Width() > kMaxTargaSide || Bitmap.Height() > kMaxTargaSide)
    throw EInvalidGraphic("A Targa file holds at most 65535 x 65535 pixels; this picture has " +
                          std::to_string(Bitmap.Width()) + " x " + std::to_string(Bitmap.Height()));
}

void CheckImageType(const TBitmap& Bitmap, uint8_t ImageType) {
  if (ImageType != 1 && ImageType != 2) throw EInvalidGraphicOperation("Targa image type must be 1 or 2");
  if (ImageType == 1 && !IsIndexed(Bitmap.PixelFormat()))
    throw EInvalidGraphicOperation("Targa image type 1 needs a bitmap of 1, 4 or 8 bits per pixel");
}

// --- reading helpers

// A bounded byte reader over the stream: every read either gets all its bytes or raises the
// stream read error, so a file cut short never reads as made-up pixels.
class TByteReader {
public:
  explicit TByteReader(TStream& Stream) : FStream(Stream), FBuffer(1 << 16) {}

  // The next Count bytes (at most 512), valid until the next call.
  const uint8_t* Take(size_t Count) {
    if (FEnd - FPos < Count) Refill(Count);
    const uint8_t* P = FBuffer.data() + FPos;
    FPos += Count;
    return P;
  }
  uint8_t U8() { return *Take(1); }
  // Copies Count bytes to Dest; large pieces go straight from the stream.
  void ReadInto(uint8_t* Dest, size_t Count) {
    size_t N = std::min(Count, FEnd - FPos);
    std::memcpy(Dest, FBuffer.data() + FPos, N);
    FPos += N;
    if (Count > N) FStream.ReadBuffer(Dest + N, static_cast<int64_t>(Count - N));
  }
  void Skip(size_t Count) {
    while (Count > 0) {
      size_t N = std::min<size_t>(Count, 512);
      Take(N);
      Count -= N;
    }
  }
  // Bytes left in the buffer and the stream.
  int64_t Available() { return static_cast<int64_t>(FEnd - FPos) + FStream.Remaining(); }

private:
  void Refill(size_t Count) {
    size_t Left = FEnd - FPos;
    std::memmove(FBuffer.data(), FBuffer.data() + FPos, Left);
    FPos = 0;
    FEnd = Left;
    while (FEnd < Count) {
      int64_t N = FStream.Read(FBuffer.data() + FEnd, static_cast<int64_t>(FBuffer.size() - FEnd));
      if (N <= 0) throw EReadError(kStreamReadError);
      FEnd += static_cast<size_t>(N);
    }
  }

  TStream& FStream;
  std::vector<uint8_t> FBuffer;
  size_t FPos = 0, FEnd = 0;
};

struct TTargaHeader {
  uint8_t IDLength, ColorMapType, ImageType;
  uint16_t FirstEntry, MapLength;
  uint8_t EntrySize;
  uint16_t Width, Height;
  uint8_t Depth, Descriptor;
};

TTargaHeader ParseHeader(const uint8_t* H) {
  return {H[0], H[1], H[2], GetU16(H + 3), GetU16(H + 5), H[7], GetU16(H + 12), GetU16(H + 14), H[16], H[17]};
}

bool HeaderAccepted(const TTargaHeader& H) {
  static constexpr uint8_t kTypes[] = {1, 2, 3, 9, 10, 11};
  static constexpr uint8_t kDepths[] = {1, 8, 16, 24, 32};
  if (std::find(std::begin(kTypes), std::end(kTypes), H.ImageType) == std::end(kTypes)) return false;
  if (std::find(std::begin(kDepths), std::end(kDepths), H.Depth) == std::end(kDepths)) return false;
  // Colour maps are read with 16- or 24-bit entries only; others could be neither read nor skipped.
  if (H.ColorMapType != 0 && H.EntrySize != 16 && H.EntrySize != 24) return false;
  return true;
}

// Colour-map entries first .. first + length - 1; entries past index 255 are read and dropped.
TPalette ReadColorMap(TByteReader& In, const TTargaHeader& H) {
  TPalette Map(256);
  int64_t First = H.FirstEntry;
  const size_t EntryBytes = H.EntrySize / 8;
  for (int64_t i = First; i < First + H.MapLength; ++i) {
    const uint8_t* E = In.Take(EntryBytes);
    if (i > 255) continue;
    if (EntryBytes == 3) {
      Map[size_t(i)] = {E[2], E[1], E[0], 0};
    } else {
      unsigned w = GetU16(E);
      Map[size_t(i)] = {uint8_t(((w >> 10) & 31) * 8), uint8_t(((w >> 5) & 31) * 8), uint8_t((w & 31) * 8), 0};
    }
  }
  return Map;
}

// One stored row of Units values (of ValueBytes each) into Raw, which has room for 128 more.
// A run-length row reads packets until it holds at least Units values; what a packet puts past
// the row's end is dropped and the next row starts with a new packet.
void ReadRow(TByteReader& In, bool RunLength, size_t Units, size_t ValueBytes, uint8_t* Raw) {
  if (!RunLength) {
    In.ReadInto(Raw, Units * ValueBytes);
    return;
  }
  size_t Filled = 0;
  while (Filled < Units) {
    uint8_t Head = In.U8();
    size_t Count = (Head & 127u) + 1;
    uint8_t* Dest = Raw + Filled * ValueBytes;
    if (Head & 128) {
      const uint8_t* Value = In.Take(ValueBytes);
      for (size_t i = 0; i < Count; ++i) std::memcpy(Dest + i * ValueBytes, Value, ValueBytes);
    } else {
      In.ReadInto(Dest, Count * ValueBytes);
    }
    Filled += Count;
  }
}

// A decoded row into the bitmap's row layout (pf1bit, pf8bit or pf24bit).
void ConvertRow(const uint8_t* Raw, int Width, int Depth, bool Grey, bool Mirror, uint8_t* Dst) {
  const size_t W = static_cast<size_t>(Width);
  if (W == 0) return;  // rows of a picture without columns have no memory behind them
  switch (Depth) {
    case 1:
      if (!Mirror) {
        std::memcpy(Dst, Raw, (W + 7) / 8);
      } else {
        std::memset(Dst, 0, (W + 7) / 8);
        for (size_t x = 0; x < W; ++x) {
          size_t s = W - 1 - x;
          if ((Raw[s >> 3] >> (7 - (s & 7))) & 1) Dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
      }
      return;
    case 8:
      std::memcpy(Dst, Raw, W);
      if (Mirror) std::reverse(Dst, Dst + W);
      return;
    case 16:
      for (size_t x = 0; x < W; ++x) {
        uint8_t* O = Dst + 3 * x;
        if (Grey) {  // grey and alpha bytes
          O[0] = O[1] = O[2] = Raw[2 * x];
        } else {
          unsigned w = GetU16(Raw + 2 * x);
          O[0] = uint8_t((w & 31) * 8), O[1] = uint8_t(((w >> 5) & 31) * 8), O[2] = uint8_t(((w >> 10) & 31) * 8);
        }
      }
      break;
    case 24: std::memcpy(Dst, Raw, W * 3); break;
    case 32:
      for (size_t x = 0; x < W; ++x) std::memcpy(Dst + 3 * x, Raw + 4 * x, 3);
      break;
  }
  if (Mirror)
    for (size_t a = 0, b = W; a + 1 < b; ++a, --b) std::swap_ranges(Dst + 3 * a, Dst + 3 * a + 3, Dst + 3 * (b - 1));
}

}  // namespace

// --- writing

void WriteTargaStream(TStream& Stream, const TBitmap& Bitmap, uint8_t ImageType, const std::string& IDText) {
  CheckImageType(Bitmap, ImageType);
  CheckTargaSize(Bitmap);
  const bool Mapped = ImageType == 1;
  const std::string ID = IDText.substr(0, kTargaMaxIDLength);
  const int Width = Bitmap.Width(), Height = Bitmap.Height();

  std::array<uint8_t, kHeaderSize> H{};
  H[0] = uint8_t(ID.size());
  H[1] = Mapped ? 1 : 0;
  H[2] = ImageType;
  PutU16(&H[5], Mapped ? 256 : 0);
  H[7] = 24;
  PutU16(&H[12], unsigned(Width));
  PutU16(&H[14], unsigned(Height));
  H[16] = Mapped ? 8 : 24;
  H[17] = 0x20;  // top row first, left to right
  Stream.WriteBuffer(H.data(), kHeaderSize);
  Stream.WriteBuffer(ID.data(), static_cast<int64_t>(ID.size()));

  if (Mapped) {
    // 256 entries of blue, green, red with the palette's exact components; missing entries black.
    std::array<uint8_t, 768> Map{};
    const TPalette& P = Bitmap.Palette();
    for (size_t i = 0; i < std::min<size_t>(P.size(), 256); ++i) {
      Map[3 * i] = P[i].peBlue, Map[3 * i + 1] = P[i].peGreen, Map[3 * i + 2] = P[i].peRed;
    }
    Stream.WriteBuffer(Map.data(), static_cast<int64_t>(Map.size()));
  }

  // Rows that are stored as the file wants them go out directly; the rest through one buffer.
  const TPixelFormat Format = Bitmap.PixelFormat();
  const int SourceBits = Bitmap.BitsPerPixel();
  const bool Direct = Mapped ? Format == pf8bit : (Format == pf24bit || Format == pfDevice);
  const int64_t RowBytes = int64_t(Width) * (Mapped ? 1 : 3);
  std::vector<uint8_t> Row(Direct ? 0 : size_t(Width) * 4);
  // Like the platform's scan-line access, a bitmap without rows fails here, after the header.
  int r = 0;
  do {
    const uint8_t* Src = Bitmap.ScanLine(r);
    if (Direct) {
      Stream.WriteBuffer(Src, RowBytes);
      continue;
    }
    if (Mapped) {
      RepackIndices(Src, SourceBits, Row.data(), 8, Width);
    } else if (Format == pf32bit) {
      for (size_t x = 0; x < size_t(Width); ++x) std::memcpy(&Row[3 * x], Src + 4 * x, 3);
    } else {
      // Blue, green, red, alpha quadruples squeezed to triples in place (the source lies ahead).
      UnpackRowBGRA(Format, Bitmap.Palette(), Src, Width, Row.data());
      uint8_t* R = Row.data();
      for (size_t x = 0; x < size_t(Width); ++x) R[3 * x] = R[4 * x], R[3 * x + 1] = R[4 * x + 1], R[3 * x + 2] = R[4 * x + 2];
    }
    Stream.WriteBuffer(Row.data(), RowBytes);
  } while (++r < Height);
}

void WriteTargaFile(const std::filesystem::path& FileName, const TBitmap& Bitmap, uint8_t ImageType,
                    const std::string& IDText) {
  // Refused pictures leave the target untouched: nothing is created before these checks.
  CheckImageType(Bitmap, ImageType);
  CheckTargaSize(Bitmap);
  try {
    TSafeFileWriter Writer(FileName);
    WriteTargaStream(Writer.Stream(), Bitmap, ImageType, IDText);
    Writer.Commit();
  } catch (const EFOpenError& E) {
    throw EInOutError(E.Message());
  } catch (const EWriteError& E) {
    throw EInOutError(E.Message());
  }
}

// --- reading

bool ReadTargaStream(TStream& Stream, TBitmap& Bitmap, std::string* ErrorText) {
  TByteReader In(Stream);
  const TTargaHeader H = ParseHeader(In.Take(kHeaderSize));
  if (!HeaderAccepted(H)) {
    if (ErrorText) *ErrorText = kInvalidTGAFile;
    Bitmap.SetSize(1, 1);
    return false;
  }
  In.Skip(H.IDLength);
  // The colour map is read (to pass it) whatever the depth; only 8-bit images use it.
  TPalette Map = H.ColorMapType != 0 ? ReadColorMap(In, H) : GreyPalette();

  // Check that the file can hold the rows before allocating: a row needs at least its bytes
  // uncompressed, or one packet (head and one value) per 128 values in run-length form.
  const bool RunLength = H.ImageType >= 9;
  const size_t ValueBytes = H.Depth == 1 ? 1 : H.Depth / 8u;
  const size_t Units = H.Depth == 1 ? (size_t(H.Width) + 7) / 8 : H.Width;
  const int64_t MinRowBytes =
      RunLength ? int64_t((Units + 127) / 128) * int64_t(1 + ValueBytes) : int64_t(Units * ValueBytes);
  if (MinRowBytes * H.Height > In.Available()) throw EReadError(kStreamReadError);

  const TPixelFormat Format = H.Depth == 1 ? pf1bit : H.Depth == 8 ? pf8bit : pf24bit;
  CheckPictureSize(H.Width, H.Height, PixelFormatBits(Format));
  Bitmap.Clear();
  Bitmap.SetPixelFormat(Format);
  Bitmap.SetSize(H.Width, H.Height);
  if (Format == pf1bit) Bitmap.SetPalette({{0, 0, 0, 0}, {255, 255, 255, 0}});
  if (Format == pf8bit) Bitmap.SetPalette(std::move(Map));

  const bool TopDown = H.Descriptor & 0x20, Mirror = H.Descriptor & 0x10;
  // Grey images of 16 bits hold a grey and an alpha byte per pixel.
  const bool Grey = H.ImageType == 3 || H.ImageType == 11;
  std::vector<uint8_t> Raw((Units + 128) * ValueBytes);
  for (int k = 0; k < H.Height; ++k) {
    ReadRow(In, RunLength, Units, ValueBytes, Raw.data());
    ConvertRow(Raw.data(), H.Width, H.Depth, Grey, Mirror, Bitmap.ScanLine(TopDown ? k : H.Height - 1 - k));
  }
  return true;
}

bool ReadTargaFile(const std::filesystem::path& FileName, TBitmap& Bitmap, std::string* ErrorText) {
  std::unique_ptr<TFileStream> Stream;
  try {
    Stream = std::make_unique<TFileStream>(FileName, TFileMode::fmOpenRead);
  } catch (const EFOpenError& E) {
    throw EInOutError(E.Message());
  }
  return ReadTargaStream(*Stream, Bitmap, ErrorText);
}

}  // namespace kw
