/*
 * Decides how a bitmap's pixels are stored in a file and converts its rows to that form.
 * ChooseWriteLayout comes first; LayoutRow and FittingProfile then take the layout it returned,
 * which must belong to the same bitmap. WithIndexAsAlpha is a step before encoding for targets
 * without transparent palette entries, and SaveEncodedFile is the last step, taking finished
 * bytes.
 */
#include "writers/WriteLayout.h"

#include <vector>

#include "platform/PictureMetadata.h"
#include "platform/PixelRows.h"
#include "platform/Streams.h"

namespace kw {

namespace {
// True if each index, stored as it is, already means the right grey. With 4 bits the entries must
// rise in steps of 17, so index 5 must be 5 * 255 / 15 = 85 in red, green and blue. A shortened or
// inverted palette fails and stays a palette.
bool IsGreyRamp(const TPalette& Palette, int Bits) {
  const size_t Count = size_t(1) << Bits;
  if (Palette.size() != Count) return false;
  for (size_t i = 0; i < Count; ++i) {
    const unsigned V = unsigned(i * 255 / (Count - 1));
    if (Palette[i].peRed != V || Palette[i].peGreen != V || Palette[i].peBlue != V) return false;
  }
  return true;
}
}  // namespace

bool HasTransparentPixels(const TBitmap& Bitmap) {
  if (Bitmap.PixelFormat() != pf32bit || Bitmap.Metadata().AlphaIsPadding) return false;
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t* R = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x)
      if (R[4 * x + 3] != 255) return true;
  }
  return false;
}

TWriteLayout ChooseWriteLayout(const TBitmap& Bitmap) {
  TWriteLayout L;
  const TPixelFormat F = Bitmap.PixelFormat();
  if (F == pf1bit || F == pf4bit || F == pf8bit) {
    L.Bits = Bitmap.BitsPerPixel();
    L.Samples = 1;
    // A transparent index needs the palette, so it keeps a grey ramp as a palette.
    const bool Grey = IsGreyRamp(Bitmap.Palette(), L.Bits) && Bitmap.Metadata().TransparentIndex < 0;
    L.Kind = Grey ? TSampleLayout::slGrey : TSampleLayout::slPalette;
  } else if (HasTransparentPixels(Bitmap)) {
    L.Kind = TSampleLayout::slRGBA, L.Samples = 4;
  }
  // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, 10 RGB pixels take
  // 30.
  L.RowBytes = (int64_t(Bitmap.Width()) * L.Bits * L.Samples + 7) / 8;
  return L;
}

void LayoutRow(const TBitmap& Bitmap, const TWriteLayout& Layout, int y, uint8_t* Out) {
  const int W = Bitmap.Width();
  if (Layout.Samples == 1) {
    RepackIndices(Bitmap.ScanLine(y), Layout.Bits, Out, Layout.Bits, W);  // also clears the row's tail bits
    return;
  }
  std::vector<uint8_t> BGRA(size_t(W) * 4);
  Bitmap.ReadRowBGRA(y, BGRA.data());
  const int N = Layout.Samples;
  for (int x = 0; x < W; ++x) {
    const uint8_t* P = &BGRA[size_t(x) * 4];
    uint8_t* D = Out + size_t(x) * N;
    // Swaps blue and red, since the source row is BGRA and the file wants RGB.
    D[0] = P[2], D[1] = P[1], D[2] = P[0];
    if (N == 4) D[3] = P[3];
  }
}

std::span<const uint8_t> FittingProfile(const TBitmap& Bitmap, const TWriteLayout& Layout) {
  const std::vector<uint8_t>& Icc = Bitmap.Metadata().IccProfile;
  const bool Grey = Layout.Kind == TSampleLayout::slGrey;
  // The span points into the bitmap's own metadata, so it is valid as long as the bitmap and its
  // profile stay unchanged.
  return IccColourSpace(Icc) == (Grey ? "GRAY" : "RGB ") ? std::span<const uint8_t>(Icc) : std::span<const uint8_t>();
}

// The result refers to either Bitmap or Storage, so both must outlive its use.
const TBitmap& WithIndexAsAlpha(const TBitmap& Bitmap, TBitmap& Storage) {
  const int T = Bitmap.Metadata().TransparentIndex;
  const TPixelFormat F = Bitmap.PixelFormat();
  if (T < 0 || !(F == pf1bit || F == pf4bit || F == pf8bit)) return Bitmap;
  const int W = Bitmap.Width();
  Storage.Clear();
  Storage.SetPixelFormat(pf32bit);
  Storage.SetSize(W, Bitmap.Height());
  Storage.Metadata() = Bitmap.Metadata();
  // Alpha takes over the index's role, and 32-bit pixels have no indices it could refer to.
  Storage.Metadata().TransparentIndex = -1;
  std::vector<uint8_t> Indices(static_cast<size_t>(W));
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* D = Storage.ScanLine(y);
    Bitmap.ReadRowBGRA(y, D);
    // Spreads the indices to one byte each, so the comparison below is the same for 1, 4 and 8
    // bits. Matching pixels keep their palette colour and lose just their alpha.
    RepackIndices(Bitmap.ScanLine(y), Bitmap.BitsPerPixel(), Indices.data(), 8, W);
    for (int x = 0; x < W; ++x)
      if (Indices[size_t(x)] == T) D[4 * x + 3] = 0;
  }
  return Storage;
}

void SaveEncodedFile(const std::filesystem::path& FileName, std::span<const uint8_t> Bytes) {
  TSafeFileWriter Writer(FileName);
  Writer.Stream().WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  Writer.Commit();
}

}  // namespace kw
