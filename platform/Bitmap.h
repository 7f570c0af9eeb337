// TBitmap: a raster picture in one of the Windows pixel formats, with an optional palette.
//
// Rows are stored top row first, each 4-byte aligned, in one buffer. Row layouts:
//   pf1bit, pf4bit   packed palette indices, leftmost pixel in the highest bits
//   pf8bit           one palette index per byte
//   pf15bit          little-endian words, blue bits 0-4, green 5-9, red 10-14
//   pf16bit          little-endian words, blue bits 0-4, green 5-10, red 11-15
//   pf24bit/pfDevice blue, green, red bytes (the screen is 24 bits here)
//   pf32bit          blue, green, red and a fourth byte (alpha where the source has one)
// Changing the size keeps the top-left overlap and fills new area with white; changing the
// pixel format converts the pixels. Windows-bitmap files are read by LoadFromStream and written
// in the bitmap's own pixel format by SaveToStream.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/Graphic.h"

namespace kw {

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
using enum TPixelFormat;

struct TPaletteEntry {
  uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
  bool operator==(const TPaletteEntry&) const = default;
};
using TPalette = std::vector<TPaletteEntry>;

// The largest pixel buffer a picture may need; larger pictures are refused.
inline constexpr int64_t kMaxPixelBytes = int64_t(1) << 30;

// Pictures up to this many bytes may be left partly unfilled by data that ends early or skips
// ahead; a larger one must bring data that could fill it, so that a few bytes cannot make a huge
// picture (allocating and filling it alone would take seconds).
inline constexpr int64_t kUnfilledPictureBytes = int64_t(16) << 20;

// Bits per pixel of a format (pfDevice 24; pfCustom 0).
int PixelFormatBits(TPixelFormat Format);
// Row size in bytes, 4-byte aligned, computed in 64 bits.
int64_t BytesPerScanLine(int64_t Width, int Bits);
// Raises EInvalidGraphic when a Width x Height picture of Bits per pixel is negative, empty or
// would need more than kMaxPixelBytes. Readers call it before they allocate anything that size.
void CheckPictureSize(int64_t Width, int64_t Height, int Bits);

// The 256-step grey palette (entry i = i, i, i).
TPalette GreyPalette();
// The palettes a bitmap gets when it turns into pf1bit, pf4bit or pf8bit without one.
TPalette DefaultPalette(TPixelFormat Format);

// What a picture carries besides its pixels, for the targets that can keep it.
struct TPictureMetadata {
  std::vector<uint8_t> IccProfile;  // the source's colour profile (empty: sRGB)
  std::vector<uint8_t> Exif;        // a TIFF-structured EXIF block, orientation already applied
  int TransparentIndex = -1;        // a palette index that stands for transparent pixels
  bool AlphaIsPadding = false;      // pf32bit: the fourth byte is padding, not alpha
  bool operator==(const TPictureMetadata&) const = default;
};

// An allocator whose resize leaves new bytes unset, for buffers that are filled right after.
template <class T>
struct TUnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUnsetAllocator<U>;
  };
  TUnsetAllocator() = default;
  template <class U>
  TUnsetAllocator(const TUnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* P) noexcept {
    ::new (static_cast<void*>(P)) U;
  }
  template <class U, class... A>
  void construct(U* P, A&&... Args) {
    ::new (static_cast<void*>(P)) U(std::forward<A>(Args)...);
  }
};

class TBitmap : public TGraphic {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  TBitmap() = default;
  TBitmap(const TBitmap&) = default;
  TBitmap& operator=(const TBitmap&) = default;
  // Moves hand the pixel buffer over without a copy; the source is left empty (0 x 0, pfDevice,
  // no palette, no metadata), so a moved-from bitmap never claims a size it has no pixels for.
  TBitmap(TBitmap&& Other) noexcept;
  TBitmap& operator=(TBitmap&& Other) noexcept;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int Value) { SetSize(Value, FHeight); }
  void SetHeight(int Value) { SetSize(FWidth, Value); }
  void SetSize(int NewWidth, int NewHeight);
  // Sizes an empty bitmap for a reader that writes every row's pixels itself or throws: the
  // pixels are left unset (only each row's padding is cleared), which spares filling a picture
  // that is overwritten at once. A bitmap that already has pixels is sized as by SetSize.
  void SetSizeForRows(int NewWidth, int NewHeight);

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the existing pixels. pfCustom raises EInvalidGraphic("Ungültiges Pixelformat").
  void SetPixelFormat(TPixelFormat Value);
  int BitsPerPixel() const { return PixelFormatBits(FPixelFormat); }

  // The palette of pf1bit, pf4bit and pf8bit bitmaps (empty for the others). Setting it keeps
  // the pixel indices; at most 256 entries are kept.
  const TPalette& Palette() const { return FPalette; }
  void SetPalette(TPalette Value);

  uint8_t* ScanLine(int Row);
  const uint8_t* ScanLine(int Row) const;
  int BytesPerScanLine() const { return static_cast<int>(FStride); }
  uint8_t* Bits() { return FPixels.data(); }
  const uint8_t* Bits() const { return FPixels.data(); }

  // Takes over another picture: a bitmap's size, pixel format, palette and pixels; any other
  // picture renders itself (TGraphic::AssignTo).
  void Assign(const TGraphic& Source);
  // Takes over a bitmap's pixels without copying them; Source is left empty.
  void TakeFrom(TBitmap& Source) { *this = std::move(Source); }

  // Row Row as blue, green, red, alpha quadruples (alpha 255 where the format has none).
  void ReadRowBGRA(int Row, uint8_t* Out) const;
  // Sets row Row from blue, green, red, alpha quadruples (palette formats: nearest entry).
  void WriteRowBGRA(int Row, const uint8_t* In);
  // Paints every pixel white.
  void FillWhite();
  // Drops all pixels: 0 x 0, pfDevice, no palette, no metadata.
  void Clear();

  const TPictureMetadata& Metadata() const { return FMetadata; }
  TPictureMetadata& Metadata() { return FMetadata; }

  void LoadFromStream(TStream& Stream) override;  // Windows bitmap
  void SaveToStream(TStream& Stream) override;    // Windows bitmap in the current pixel format
  void Draw(TCanvas& Canvas, const TRect& Rect) override;
  TCanvas Canvas() { return TCanvas(*this); }

private:
  // Zero: new pixels are 0; otherwise they are left unset for the caller to fill at once.
  void Reallocate(int NewWidth, int NewHeight, TPixelFormat NewFormat, bool Zero = true);
  // The byte that paints pixels white in this format (palette formats: the nearest entry).
  uint8_t WhiteByte();

  int FWidth = 0, FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  int64_t FStride = 0;
  TPalette FPalette;
  std::vector<uint8_t, TUnsetAllocator<uint8_t>> FPixels;
  TPictureMetadata FMetadata;
};

// Reading and writing Windows-bitmap files (platform/BitmapFile.cpp).
void ReadWindowsBitmap(TStream& Stream, TBitmap& Bitmap);
void WriteWindowsBitmap(TStream& Stream, const TBitmap& Bitmap);

}  // namespace kw
