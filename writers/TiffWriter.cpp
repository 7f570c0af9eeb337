// libtiff writes into a growing memory buffer through its client procedures, so a failure
// never leaves a partial file; its messages are collected per encoder, not printed.
#include "writers/TiffWriter.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Exceptions.h"
#include "writers/WriteLayout.h"

namespace kw {

namespace {
// An in-memory file shared by the client procedures and the error handler. Pos may lie beyond
// Bytes after a seek; the next write then closes the gap.
struct TTiffBuffer {
  std::vector<uint8_t> Bytes;
  uint64_t Pos = 0;
  std::string Error;
};

// Reads are cut at the end of the data: with 10 bytes held, Pos 8 and Size 4, it returns 2. At or
// past the end it returns 0.
tmsize_t ReadProc(thandle_t H, void* Buf, tmsize_t Size) {
  auto* B = static_cast<TTiffBuffer*>(H);
  if (B->Pos >= B->Bytes.size()) return 0;
  const size_t N = std::min<size_t>(size_t(Size), B->Bytes.size() - size_t(B->Pos));
  std::memcpy(Buf, B->Bytes.data() + B->Pos, N);
  B->Pos += N;
  return tmsize_t(N);
}
// Overwrites in place or grows the buffer, since libtiff seeks back to fill in offsets. With 8
// bytes held, Pos 10 and Size 4, it grows to 14 and bytes 8 and 9 become zero. A return of 0 is a
// short count, which libtiff takes as a write error.
tmsize_t WriteProc(thandle_t H, void* Buf, tmsize_t Size) {
  auto* B = static_cast<TTiffBuffer*>(H);
  const uint64_t End = B->Pos + uint64_t(Size);
  if (End > uint64_t(kMaxPixelBytes) * 2) return 0;  // a runaway encoder, not a picture
  if (End > B->Bytes.size()) B->Bytes.resize(size_t(End));
  std::memcpy(B->Bytes.data() + B->Pos, Buf, size_t(Size));
  B->Pos = End;
  return Size;
}
// Off is unsigned, so a backward step arrives as a huge value and the addition wraps round to the
// right position.
toff_t SeekProc(thandle_t H, toff_t Off, int Whence) {
  auto* B = static_cast<TTiffBuffer*>(H);
  const uint64_t Base = Whence == SEEK_CUR ? B->Pos : Whence == SEEK_END ? B->Bytes.size() : 0;
  B->Pos = Base + Off;
  return B->Pos;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t H) { return static_cast<TTiffBuffer*>(H)->Bytes.size(); }
// Zero means the data cannot be mapped, so libtiff falls back on ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// Keeps only the first message, cut to 511 characters, as later ones tend to follow from it. The
// nonzero return stops libtiff from calling its global handler as well.
int OnError(TIFF*, void* User, const char*, const char* Fmt, va_list Args) {
  char Text[512];
  std::vsnprintf(Text, sizeof Text, Fmt, Args);
  auto* B = static_cast<TTiffBuffer*>(User);
  if (B->Error.empty()) B->Error = Text;
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffCloser {
  void operator()(TIFF* T) const { TIFFClose(T); }
};
}  // namespace

std::vector<uint8_t> EncodeTiff(const TBitmap& Picture) {
  TBitmap Expanded;
  const TBitmap& Bitmap = WithIndexAsAlpha(Picture, Expanded);
  if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) throw EInvalidGraphic("TIFF: the picture is empty.");
  const TWriteLayout L = ChooseWriteLayout(Bitmap);
  // Must outlive Tif: when an exception is thrown, TIFFClose still runs and may write through the
  // procedures.
  TTiffBuffer Buffer;
  TIFFOpenOptions* Options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(Options, OnError, &Buffer);
  TIFFOpenOptionsSetWarningHandlerExtR(Options, OnWarning, &Buffer);
  std::unique_ptr<TIFF, TTiffCloser> Tif(TIFFClientOpenExt("memory", "w", &Buffer, ReadProc, WriteProc, SeekProc,
                                                           CloseProc, SizeProc, MapProc, UnmapProc, Options));
  TIFFOpenOptionsFree(Options);
  auto Fail = [&]() -> EInvalidGraphic {
    return EInvalidGraphic("TIFF: " + (Buffer.Error.empty() ? std::string("the picture cannot be written.") : Buffer.Error));
  };
  if (!Tif) throw Fail();
  TIFF* T = Tif.get();
  TIFFSetField(T, TIFFTAG_IMAGEWIDTH, uint32_t(Bitmap.Width()));
  TIFFSetField(T, TIFFTAG_IMAGELENGTH, uint32_t(Bitmap.Height()));
  TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, uint16_t(L.Bits));
  TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, uint16_t(L.Samples));
  TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(T, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(T, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // The predictor helps continuous-tone samples; on palette indices it only costs.
  if (L.Bits == 8 && L.Kind != TSampleLayout::slPalette) TIFFSetField(T, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  std::vector<uint16_t> Map[3];
  switch (L.Kind) {
    case TSampleLayout::slPalette: {
      TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
      const TPalette& P = Bitmap.Palette();
      for (auto& M : Map) M.assign(size_t(1) << L.Bits, 0);
      for (size_t i = 0; i < P.size() && i < Map[0].size(); ++i) {
        // TIFF colour maps have 16 bits per channel: times 257 takes 255 to 65535 and 128 to
        // 32896. Entries beyond a short palette stay black.
        Map[0][i] = uint16_t(P[i].peRed * 257), Map[1][i] = uint16_t(P[i].peGreen * 257);
        Map[2][i] = uint16_t(P[i].peBlue * 257);
      }
      TIFFSetField(T, TIFFTAG_COLORMAP, Map[0].data(), Map[1].data(), Map[2].data());
      break;
    }
    case TSampleLayout::slGrey: TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK); break;
    case TSampleLayout::slRGB: TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB); break;
    case TSampleLayout::slRGBA: {
      TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      const uint16_t Extra[1] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(T, TIFFTAG_EXTRASAMPLES, uint16_t(1), Extra);
      break;
    }
  }
  const std::span<const uint8_t> Icc = FittingProfile(Bitmap, L);
  if (!Icc.empty()) TIFFSetField(T, TIFFTAG_ICCPROFILE, uint32_t(Icc.size()), Icc.data());
  // The default strip size depends on the row size, so width, bits and samples must be set by now.
  TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(T, 0));
  std::vector<uint8_t> Row(size_t(L.RowBytes));
  for (int y = 0; y < Bitmap.Height(); ++y) {
    LayoutRow(Bitmap, L, y, Row.data());
    if (TIFFWriteScanline(T, Row.data(), uint32_t(y), 0) < 0) throw Fail();
  }
  if (!TIFFWriteDirectory(T)) throw Fail();
  // Closing flushes what is left and returns no status, so the buffer is checked for a message
  // afterwards, and its bytes are taken only then.
  Tif.reset();
  if (!Buffer.Error.empty()) throw Fail();
  return std::move(Buffer.Bytes);
}

void WriteTiffFile(const TBitmap& Bitmap, const std::filesystem::path& FileName) {
  SaveEncodedFile(FileName, EncodeTiff(Bitmap));
}

}  // namespace kw
