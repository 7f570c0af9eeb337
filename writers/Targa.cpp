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

#include "formats/TargaCore.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/PixelRows.h"
#include "platform/Streams.h"

namespace kw {

namespace {

constexpr int kMaxTargaSide = 65535;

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

// The reader widens pixels to 1, 8 or 24 bits and honours right-to-left storage; a colour map
// of any type is the palette (256 entries); 8-bit pictures without one are grey; data cut short
// raises the stream read error.
constexpr uint8_t kReadDepths[] = {1, 8, 16, 24, 32};
constexpr TTargaOptions kReadOptions{.Depths = kReadDepths,
                                     .Widen = true,
                                     .Mirror = true,
                                     .PaletteRule = TTargaOptions::TPaletteRule::MapFirst,
                                     .FullPalette = true,
                                     .ShortDataRaises = true};

bool HeaderAccepted(const TTargaHeader& H) {
  static constexpr uint8_t kTypes[] = {1, 2, 3, 9, 10, 11};
  if (std::find(std::begin(kTypes), std::end(kTypes), H.ImageType) == std::end(kTypes)) return false;
  if (!TargaDepthAccepted(H, kReadOptions)) return false;
  // Colour maps are read with 16- or 24-bit entries only; others could be neither read nor skipped.
  if (H.ColorMapType != 0 && H.EntrySize != 16 && H.EntrySize != 24) return false;
  return true;
}

}  // namespace

// --- writing

void WriteTargaStream(TStream& Stream, const TBitmap& Bitmap, uint8_t ImageType, const std::string& IDText) {
  CheckImageType(Bitmap, ImageType);
  CheckTargaSize(Bitmap);
  const bool Mapped = ImageType == 1;
  const std::string ID = IDText.substr(0, kTargaMaxIDLength);
  const int Width = Bitmap.Width(), Height = Bitmap.Height();

  TTargaHeader H;
  H.IDLength = uint8_t(ID.size());
  H.ColorMapType = Mapped ? 1 : 0;
  H.ImageType = ImageType;
  H.MapLength = Mapped ? 256 : 0;
  H.EntrySize = 24;
  H.Width = uint16_t(Width);
  H.Height = uint16_t(Height);
  H.Depth = Mapped ? 8 : 24;
  H.Descriptor = 0x20;  // top row first, left to right
  Stream.WriteBuffer(TargaHeaderBytes(H).data(), kTargaHeaderSize);
  Stream.WriteBuffer(ID.data(), static_cast<int64_t>(ID.size()));
  if (Mapped) Stream.WriteBuffer(TargaColourMapBytes(Bitmap.Palette()).data(), 768);

  // Rows that are stored as the file wants them go out directly; the rest through one buffer.
  const TPixelFormat Format = Bitmap.PixelFormat();
  const int SourceBits = Bitmap.BitsPerPixel();
  const bool Direct = Mapped ? Format == pf8bit : (Format == pf24bit || Format == pfDevice);
  const int64_t RowBytes = int64_t(Width) * (Mapped ? 1 : 3);
  std::vector<uint8_t> Row(Direct ? 0 : size_t(Width) * 4);
  // Like the platform's scan-line access, a bitmap without rows fails here, after the header.
  if (Direct) {
    std::vector<const uint8_t*> Rows{Bitmap.ScanLine(0)};
    for (int y = 1; y < Height; ++y) Rows.push_back(Bitmap.ScanLine(y));
    Stream.WriteRows(Rows.data(), Rows.size(), size_t(RowBytes));
    return;
  }
  int r = 0;
  do {
    const uint8_t* Src = Bitmap.ScanLine(r);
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
  const TTargaHeader H = ReadTargaHeader(Stream);
  if (!HeaderAccepted(H)) {
    if (ErrorText) *ErrorText = kInvalidTGAFile;
    Bitmap.SetSize(1, 1);
    return false;
  }
  ReadTargaID(Stream, H);
  ReadTargaPicture(Stream, H, Bitmap, kReadOptions);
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
