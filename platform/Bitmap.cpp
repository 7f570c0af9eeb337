#include "platform/Bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/PixelRows.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TBitmap, TGraphic)

int PixelFormatBits(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pfDevice:
    case pf24bit: return 24;
    case pf32bit: return 32;
    case pfCustom: return 0;
  }
  return 0;
}

int64_t BytesPerScanLine(int64_t Width, int Bits) { return ((Width * Bits + 31) / 32) * 4; }

namespace {

// Refuses a negative size and one whose rows would need more than kMaxPixelBytes. The limit is
// divided instead of the row size multiplied, so that no product of a header's numbers can
// wrap. An empty bitmap passes: SetSize and SetPixelFormat may make one.
void CheckBufferSize(int64_t Width, int64_t Height, int Bits) {
  if (Width < 0 || Height < 0) throw EInvalidGraphic("Invalid picture size");
  constexpr int64_t kMaxSide = (int64_t(1) << 31) - 1;
  if (Width > kMaxSide || Height > kMaxSide ||
      (Height > 0 && BytesPerScanLine(Width, std::max(Bits, 1)) > kMaxPixelBytes / Height))
    throw EInvalidGraphic("Picture too large: " + std::to_string(Width) + " x " + std::to_string(Height) +
                          " pixels need more than 1 GiB");
}

}  // namespace

void CheckPictureSize(int64_t Width, int64_t Height, int Bits) {
  CheckBufferSize(Width, Height, Bits);
  // A picture without pixels would be written as an empty file and reported as converted.
  if (Width == 0 || Height == 0)
    throw EInvalidGraphic("Picture has no pixels: " + std::to_string(Width) + " x " + std::to_string(Height));
}

TPalette GreyPalette() {
  TPalette P(256);
  for (int i = 0; i < 256; ++i) P[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  return P;
}

TPalette DefaultPalette(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return {{0, 0, 0, 0}, {255, 255, 255, 0}};
    case pf4bit:
      // The 16 colours of the standard VGA palette.
      return {{0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
              {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {128, 128, 128, 0},
              {192, 192, 192, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
              {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};
    case pf8bit: {
      // A halftone palette: the 6 x 6 x 6 colour cube, then 40 further greys.
      TPalette P;
      P.reserve(256);
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b) P.push_back({uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51), 0});
      for (int i = 0; P.size() < 256; ++i) {
        int v = (i + 1) * 255 / 41;
        if (v % 51 == 0) v += 3;  // not a grey the cube already has
        P.push_back({uint8_t(v), uint8_t(v), uint8_t(v), 0});
      }
      return P;
    }
    default: return {};
  }
}

namespace {
bool IsIndexed(TPixelFormat F) { return F == pf1bit || F == pf4bit || F == pf8bit; }
}  // namespace

void TBitmap::Reallocate(int NewWidth, int NewHeight, TPixelFormat NewFormat, bool Zero) {
  int Bits = PixelFormatBits(NewFormat);
  CheckBufferSize(NewWidth, NewHeight, Bits);
  FWidth = NewWidth;
  FHeight = NewHeight;
  FPixelFormat = NewFormat;
  FStride = kw::BytesPerScanLine(NewWidth, Bits);
  FPixels.clear();
  if (Zero) FPixels.assign(static_cast<size_t>(FStride * NewHeight), 0);
  else FPixels.resize(static_cast<size_t>(FStride * NewHeight));
}

void TBitmap::SetSize(int NewWidth, int NewHeight) {
  if (NewWidth == FWidth && NewHeight == FHeight) return;
  if (NewWidth < 0 || NewHeight < 0) throw EInvalidGraphic("Invalid picture size");
  // Refused before anything moves, so a failed change leaves the bitmap as it was.
  CheckBufferSize(NewWidth, NewHeight, BitsPerPixel());
  if (IsIndexed(FPixelFormat) && FPalette.empty()) FPalette = DefaultPalette(FPixelFormat);
  TBitmap Old = std::move(*this);
  FPalette = Old.FPalette;
  Reallocate(NewWidth, NewHeight, Old.FPixelFormat, false);
  FillWhite();  // every byte, the rows' padding too
  int Rows = std::min(FHeight, Old.FHeight);
  int64_t OverlapBits = int64_t(std::min(FWidth, Old.FWidth)) * BitsPerPixel();
  size_t FullBytes = static_cast<size_t>(OverlapBits / 8);
  int RestBits = static_cast<int>(OverlapBits % 8);
  for (int y = 0; y < Rows; ++y) {
    uint8_t* D = ScanLine(y);
    const uint8_t* S = Old.ScanLine(y);
    std::memcpy(D, S, FullBytes);
    if (RestBits) {  // sub-byte formats: the last byte holds old and new pixels
      uint8_t Mask = uint8_t(0xFF00 >> RestBits);
      D[FullBytes] = uint8_t((S[FullBytes] & Mask) | (D[FullBytes] & ~Mask));
    }
  }
}

void TBitmap::SetSizeForRows(int NewWidth, int NewHeight) {
  if (FWidth != 0 || FHeight != 0 || NewWidth <= 0 || NewHeight <= 0) {
    SetSize(NewWidth, NewHeight);
    return;
  }
  Reallocate(NewWidth, NewHeight, FPixelFormat, false);
  // Writers put whole rows out, padding included: it is white, as SetSize leaves it, not
  // whatever the memory held.
  const uint8_t White = WhiteByte();
  const size_t Used = size_t((int64_t(FWidth) * BitsPerPixel() + 7) / 8);
  if (Used < size_t(FStride))
    for (int y = 0; y < FHeight; ++y) std::memset(ScanLine(y) + Used, White, size_t(FStride) - Used);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == pfCustom) throw EInvalidGraphic("Ungültiges Pixelformat");
  if (Value == FPixelFormat) {
    if (IsIndexed(Value) && FPalette.empty()) FPalette = DefaultPalette(Value);
    return;
  }
  TPixelFormat OldFormat = FPixelFormat;
  int NewBits = PixelFormatBits(Value);
  CheckBufferSize(FWidth, FHeight, NewBits);  // before anything moves, as in SetSize
  if (FWidth == 0 || FHeight == 0) {
    bool KeepPalette = IsIndexed(OldFormat) && IsIndexed(Value) && !FPalette.empty() &&
                       FPalette.size() <= (size_t(1) << NewBits);
    FPixelFormat = Value;
    FStride = kw::BytesPerScanLine(FWidth, NewBits);
    FPixels.assign(static_cast<size_t>(FStride * FHeight), 0);
    if (!KeepPalette) FPalette = IsIndexed(Value) ? DefaultPalette(Value) : TPalette{};
    return;
  }
  // Between two indexed formats the indices are kept when they all fit.
  if (IsIndexed(OldFormat) && IsIndexed(Value) && FPalette.size() <= (size_t(1) << NewBits)) {
    TBitmap Old = std::move(*this);
    FPalette = Old.FPalette;
    Reallocate(Old.FWidth, Old.FHeight, Value);
    int OldBits = Old.BitsPerPixel();
    for (int y = 0; y < FHeight; ++y)
      RepackIndices(Old.ScanLine(y), OldBits, ScanLine(y), NewBits, FWidth);
    return;
  }
  TBitmap Old = std::move(*this);
  FPalette = IsIndexed(Value) ? DefaultPalette(Value) : TPalette{};
  Reallocate(Old.FWidth, Old.FHeight, Value);
  std::vector<uint8_t> Row(static_cast<size_t>(FWidth) * 4);
  TNearestColour Nearest(FPalette);
  for (int y = 0; y < FHeight; ++y) {
    UnpackRowBGRA(Old.FPixelFormat, Old.FPalette, Old.ScanLine(y), FWidth, Row.data());
    PackRowBGRA(FPixelFormat, Nearest, Row.data(), FWidth, ScanLine(y));
  }
}

void TBitmap::SetPalette(TPalette Value) {
  if (Value.size() > 256) Value.resize(256);
  FPalette = std::move(Value);
}

uint8_t* TBitmap::ScanLine(int Row) {
  if (Row < 0 || Row >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
  return FPixels.data() + FStride * Row;
}

const uint8_t* TBitmap::ScanLine(int Row) const {
  if (Row < 0 || Row >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
  return FPixels.data() + FStride * Row;
}

TBitmap::TBitmap(TBitmap&& Other) noexcept { *this = std::move(Other); }

TBitmap& TBitmap::operator=(TBitmap&& Other) noexcept {
  if (&Other == this) return *this;
  FWidth = Other.FWidth;
  FHeight = Other.FHeight;
  FPixelFormat = Other.FPixelFormat;
  FStride = Other.FStride;
  FPalette = std::move(Other.FPalette);
  FPixels = std::move(Other.FPixels);
  FMetadata = std::move(Other.FMetadata);
  Other.Clear();
  return *this;
}

void TBitmap::Assign(const TGraphic& Source) {
  if (&Source == this) return;
  if (Source.InheritsFrom(TBitmap::StaticClass())) {
    TBitmap::operator=(static_cast<const TBitmap&>(Source));  // the bitmap part of a reader
    return;
  }
  Source.AssignTo(*this);
}

void TBitmap::ReadRowBGRA(int Row, uint8_t* Out) const {
  UnpackRowBGRA(FPixelFormat, FPalette, ScanLine(Row), FWidth, Out);
}

void TBitmap::WriteRowBGRA(int Row, const uint8_t* In) {
  if (IsIndexed(FPixelFormat) && FPalette.empty()) FPalette = DefaultPalette(FPixelFormat);
  // Both branches are lvalues, so Nearest refers to a palette that outlives it (a temporary
  // empty palette here would leave it dangling).
  static const TPalette NoPalette;
  TNearestColour Nearest(IsIndexed(FPixelFormat) ? FPalette : NoPalette);
  PackRowBGRA(FPixelFormat, Nearest, In, FWidth, ScanLine(Row));
}

uint8_t TBitmap::WhiteByte() {
  if (!IsIndexed(FPixelFormat)) return 0xFF;
  if (FPalette.empty()) FPalette = DefaultPalette(FPixelFormat);
  const uint8_t White[4] = {255, 255, 255, 255};
  uint8_t Index = 0;
  PackRowBGRA(pf8bit, TNearestColour(FPalette), White, 1, &Index);
  int Bits = BitsPerPixel();
  return Bits == 8 ? Index : Bits == 4 ? uint8_t(Index << 4 | Index) : uint8_t(Index ? 0xFF : 0);
}

void TBitmap::FillWhite() {
  if (FPixels.empty()) return;
  std::memset(FPixels.data(), WhiteByte(), FPixels.size());  // a memset: memory speed in every build
  if (FPixelFormat == pf15bit)  // bit 15 stays clear
    for (int y = 0; y < FHeight; ++y) {
      uint8_t* Row = ScanLine(y);
      for (int x = 0; x < FWidth; ++x) Row[2 * x + 1] = 0x7F;
    }
}

void TBitmap::Clear() {
  FWidth = FHeight = 0;
  FPixelFormat = pfDevice;
  FStride = 0;
  FPalette.clear();
  FPixels.clear();
  FMetadata = {};
}

void TBitmap::LoadFromStream(TStream& Stream) { ReadWindowsBitmap(Stream, *this); }

void TBitmap::SaveToStream(TStream& Stream) { WriteWindowsBitmap(Stream, *this); }

void TBitmap::Draw(TCanvas& Canvas, const TRect& Rect) {
  TBitmap& Dest = Canvas.Bitmap();
  if (Rect.Width() <= 0 || Rect.Height() <= 0 || Empty()) return;
  std::vector<uint8_t> Src(static_cast<size_t>(FWidth) * 4);
  std::vector<uint8_t> Row(static_cast<size_t>(Dest.Width()) * 4);
  int Cached = -1;
  for (int y = std::max(0, Rect.Top); y < std::min(Dest.Height(), Rect.Bottom); ++y) {
    int Sy = static_cast<int>(int64_t(y - Rect.Top) * FHeight / Rect.Height());
    if (Sy != Cached) ReadRowBGRA(Sy, Src.data()), Cached = Sy;
    Dest.ReadRowBGRA(y, Row.data());
    for (int x = std::max(0, Rect.Left); x < std::min(Dest.Width(), Rect.Right); ++x) {
      int Sx = static_cast<int>(int64_t(x - Rect.Left) * FWidth / Rect.Width());
      std::memcpy(&Row[size_t(x) * 4], &Src[size_t(Sx) * 4], 4);
    }
    Dest.WriteRowBGRA(y, Row.data());
  }
}

}  // namespace kw
