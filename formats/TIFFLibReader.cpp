// TIFF through libtiff. libtiff reads the directory (classic or BigTIFF) and undoes compression,
// prediction, fill order and byte order; we read the first image strip by strip or tile row by
// tile row, plane by plane, and turn each row of samples into bitmap pixels ourselves:
//   grey, palette     1-bit grey stays 1 bit, other grey and palettes up to 8 bits stay indexed
//   RGB, CMYK, L*a*b* 24-bit blue-green-red (CMYK as the own reader converts it)
//   any with alpha    32-bit with straight alpha (premultiplied alpha is divided out)
// YCbCr, old-style JPEG and LogLuv go through libtiff's RGBA reader, which knows their colour
// models and subsampling; new-style JPEG YCbCr is converted to RGB by the JPEG decoder itself.
// Orientation is not consulted, as in the own reader: rows come in the order they are stored.
// An embedded ICC profile goes with the picture; CMYK is converted through it where there is one.
#include "formats/TIFFLibReader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "codecs/PackbitsRLE.h"
#include "codecs/SampleConverters.h"
#include "codecs/TIFFLZW.h"
#include "formats/TIFFSampleRows.h"
#include "formats/TIFFUnpackedCount.h"
#include "platform/CmykProfile.h"
#include "platform/Exceptions.h"

namespace kw {

namespace {

// The stream libtiff reads, with offsets counted from the TIFF header, and what libtiff had to
// complain about (its first error becomes the exception's message).
struct TClient {
  TStream& Stream;
  int64_t Base;
  std::string Error;
};

tmsize_t ClientRead(thandle_t H, void* Buffer, tmsize_t Size) {
  try {
    return tmsize_t(static_cast<TClient*>(H)->Stream.Read(Buffer, int64_t(Size)));
  } catch (...) {  // nothing may unwind through libtiff's C code
    return -1;
  }
}
tmsize_t ClientWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t ClientSeek(thandle_t H, toff_t Offset, int Whence) {
  auto* C = static_cast<TClient*>(H);
  try {
    const int64_t From = Whence == SEEK_SET ? C->Base : Whence == SEEK_CUR ? C->Stream.Position() : C->Stream.Size();
    if (Offset > uint64_t(INT64_MAX) - uint64_t(From)) return toff_t(-1);
    return toff_t(C->Stream.Seek(From + int64_t(Offset), TSeekOrigin::soBeginning) - C->Base);
  } catch (...) {
    return toff_t(-1);
  }
}
toff_t ClientSize(thandle_t H) {
  auto* C = static_cast<TClient*>(H);
  try {
    return toff_t(std::max<int64_t>(0, C->Stream.Size() - C->Base));
  } catch (...) {
    return 0;
  }
}
int ClientClose(thandle_t) { return 0; }
int ClientMap(thandle_t, void**, toff_t*) { return 0; }
void ClientUnmap(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* User, const char*, const char* Format, va_list Args) {
  auto* C = static_cast<TClient*>(User);
  if (C->Error.empty()) {
    char Text[400];
    std::vsnprintf(Text, sizeof Text, Format, Args);
    C->Error = Text;
  }
  return 1;  // handled: libtiff's process-wide handlers are not called
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A few older parts of libtiff report through its process-wide handlers, which print to the
// standard error; they are silenced once, for every thread.
void SilenceGlobalHandlers() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

struct TOptionsFree {
  void operator()(TIFFOpenOptions* O) const { TIFFOpenOptionsFree(O); }
};
struct TTiffClose {
  void operator()(TIFF* T) const { TIFFClose(T); }
};
using TTiffPtr = std::unique_ptr<TIFF, TTiffClose>;

TTiffPtr OpenOnStream(TClient& Client) {
  SilenceGlobalHandlers();
  std::unique_ptr<TIFFOpenOptions, TOptionsFree> Options(TIFFOpenOptionsAlloc());
  if (!Options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(Options.get(), OnError, &Client);
  TIFFOpenOptionsSetWarningHandlerExtR(Options.get(), OnWarning, &Client);
  // No single block libtiff allocates may exceed what a whole picture may take.
  TIFFOpenOptionsSetMaxSingleMemAlloc(Options.get(), tmsize_t(kMaxPixelBytes));
  // "m": no memory mapping, every read goes through the stream.
  return TTiffPtr(TIFFClientOpenExt("stream", "rm", &Client, ClientRead, ClientWrite, ClientSeek, ClientClose,
                                    ClientSize, ClientMap, ClientUnmap, Options.get()));
}

template <class T>
T Field(TIFF* Tif, ttag_t Tag, T Default) {
  T Value = Default;
  return TIFFGetField(Tif, Tag, &Value) ? Value : Default;
}
template <class T>
T FieldDefaulted(TIFF* Tif, ttag_t Tag) {
  T Value{};
  TIFFGetFieldDefaulted(Tif, Tag, &Value);
  return Value;
}

std::vector<uint8_t> IccProfileOf(TIFF* Tif) {
  uint32_t Size = 0;
  const uint8_t* Data = nullptr;
  if (!TIFFGetField(Tif, TIFFTAG_ICCPROFILE, &Size, &Data) || !Data) return {};
  return {Data, Data + Size};
}

std::vector<uint16_t> ExtraSamples(TIFF* Tif) {
  uint16_t Count = 0;
  uint16_t* Values = nullptr;
  if (!TIFFGetField(Tif, TIFFTAG_EXTRASAMPLES, &Count, &Values) || !Values) return {};
  return {Values, Values + Count};
}

// Whether the own reader reads this file as it is meant: uncompressed, LZW (new style) or
// PackBits strips of interleaved unsigned samples in the models and depths it knows.
bool OwnReaderCovers(TIFF* Tif) {
  const auto Compression = FieldDefaulted<uint16_t>(Tif, TIFFTAG_COMPRESSION);
  const auto Bits = FieldDefaulted<uint16_t>(Tif, TIFFTAG_BITSPERSAMPLE);
  const auto Samples = FieldDefaulted<uint16_t>(Tif, TIFFTAG_SAMPLESPERPIXEL);
  const auto Photometric = Field<uint16_t>(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  const std::vector<uint16_t> Extra = ExtraSamples(Tif);
  if (TIFFIsBigTIFF(Tif) || TIFFIsTiled(Tif)) return false;
  if (Compression != COMPRESSION_NONE && Compression != COMPRESSION_LZW && Compression != COMPRESSION_PACKBITS)
    return false;
  if (Samples > 1 && FieldDefaulted<uint16_t>(Tif, TIFFTAG_PLANARCONFIG) != PLANARCONFIG_CONTIG) return false;
  if (FieldDefaulted<uint16_t>(Tif, TIFFTAG_FILLORDER) != FILLORDER_MSB2LSB) return false;
  if (FieldDefaulted<uint16_t>(Tif, TIFFTAG_SAMPLEFORMAT) != SAMPLEFORMAT_UINT) return false;
  if (Compression == COMPRESSION_LZW) {
    // The own reader undoes differencing on 8-bit samples of 1, 3 or 4 a pixel and on 16-bit
    // samples. (libtiff knows the predictor only for the compressions that use it.)
    const auto Predictor = FieldDefaulted<uint16_t>(Tif, TIFFTAG_PREDICTOR);
    const bool OwnDifferencing = Bits == 16 || (Bits == 8 && (Samples == 1 || Samples == 3 || Samples == 4));
    if (Predictor != PREDICTOR_NONE && !(Predictor == PREDICTOR_HORIZONTAL && OwnDifferencing)) return false;
    // Old-style LZW codes start least significant bit first: a clear code reads 00 01.
    uint8_t Start[2] = {0, 0};
    if (TIFFReadRawStrip(Tif, 0, Start, 2) == 2 && Start[0] == 0 && (Start[1] & 1)) return false;
  }
  const int Colour = Samples - int(Extra.size());
  const bool Depth8or16 = Bits == 8 || Bits == 16;
  // The own reader keeps an extra sample as it is stored: right for straight alpha only.
  const bool StraightOrNone = Extra.empty() || (Extra.size() == 1 && Extra[0] != EXTRASAMPLE_ASSOCALPHA);
  switch (Photometric) {
    case PHOTOMETRIC_PALETTE: return Colour == 1 && Extra.empty() && (Bits == 1 || Bits == 4 || Bits == 8);
    case PHOTOMETRIC_RGB: return (Colour == 3 && StraightOrNone && Depth8or16) || (Colour == 4 && Depth8or16);
    case PHOTOMETRIC_SEPARATED:
      return Colour == 4 && Extra.empty() && Depth8or16 && FieldDefaulted<uint16_t>(Tif, TIFFTAG_INKSET) == INKSET_CMYK;
    case PHOTOMETRIC_CIELAB: return Colour == 3 && Extra.empty() && Bits == 8;
    // YCbCr (which the own reader leaves unconverted) and the colour models only libtiff knows.
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV: return false;
    // Grey, and other one-sample models, which the own reader shows as grey.
    default: return Colour == 1 && Extra.empty() && (Bits == 1 || Bits == 4 || Depth8or16);
  }
}

[[noreturn]] void Refuse(const std::string& What) { throw Exception("TIFF: " + What); }

// What the picture holds and how its rows become bitmap rows.
struct TPicture {
  uint32_t Width = 0, Height = 0;
  uint16_t Samples = 1, Photometric = 0;
  bool Planar = false;
  TSampleLayout Layout;
  int ColourSamples = 1;
  int AlphaIndex = -1;  // the sample that holds alpha, -1 for none
  bool Premultiplied = false;
  bool InvertGrey = false;      // white is zero
  bool LabOffset = false;       // ICC L*a*b*: a* and b* stored with 128 (or 32768) added
  const uint16_t* Map[3] = {};  // the colour map: red, green, blue, 2^Bits entries each
  const TCmykProfile* Cmyk = nullptr;  // CMYK: the file's profile, when it can convert the inks
};

TSampleLayout LayoutOf(TIFF* Tif) {
  const auto Bits = FieldDefaulted<uint16_t>(Tif, TIFFTAG_BITSPERSAMPLE);
  const auto Format = FieldDefaulted<uint16_t>(Tif, TIFFTAG_SAMPLEFORMAT);
  switch (Format) {
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_INT:
      if (Bits < 1 || Bits > 32) Refuse(std::to_string(Bits) + "-bit integer samples are not supported");
      return {Bits, Format == SAMPLEFORMAT_INT ? TSampleKind::Signed : TSampleKind::Unsigned};
    case SAMPLEFORMAT_IEEEFP:
      if (Bits != 16 && Bits != 32 && Bits != 64)
        Refuse(std::to_string(Bits) + "-bit floating-point samples are not supported");
      return {Bits, TSampleKind::Float};
    default: Refuse("sample format " + std::to_string(Format) + " is not supported");
  }
}

TPicture Describe(TIFF* Tif, uint16_t Photometric) {
  TPicture P;
  TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &P.Width);
  TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &P.Height);
  P.Samples = FieldDefaulted<uint16_t>(Tif, TIFFTAG_SAMPLESPERPIXEL);
  P.Photometric = Photometric;
  P.Planar = P.Samples > 1 && FieldDefaulted<uint16_t>(Tif, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
  if (P.Width == 0 || P.Height == 0) Refuse("the picture has no pixels");
  P.Layout = LayoutOf(Tif);
  switch (P.Photometric) {
    case PHOTOMETRIC_MINISWHITE: P.InvertGrey = true; P.ColourSamples = 1; break;
    case PHOTOMETRIC_MINISBLACK: P.ColourSamples = 1; break;
    case PHOTOMETRIC_PALETTE:
      P.ColourSamples = 1;
      if (P.Layout.Kind != TSampleKind::Unsigned || P.Layout.Bits > 16)
        Refuse("palette indices of this depth are not supported");
      if (!TIFFGetField(Tif, TIFFTAG_COLORMAP, &P.Map[0], &P.Map[1], &P.Map[2]) || !P.Map[0] || !P.Map[1] || !P.Map[2])
        Refuse("the palette picture has no colour map");
      break;
    case PHOTOMETRIC_RGB: P.ColourSamples = 3; break;
    case PHOTOMETRIC_SEPARATED:
      if (FieldDefaulted<uint16_t>(Tif, TIFFTAG_INKSET) != INKSET_CMYK ||
          Field<uint16_t>(Tif, TIFFTAG_NUMBEROFINKS, 4) != 4)
        Refuse("separated inks other than CMYK are not supported");
      P.ColourSamples = 4;
      break;
    case PHOTOMETRIC_ICCLAB: P.LabOffset = true; [[fallthrough]];
    case PHOTOMETRIC_CIELAB: P.ColourSamples = 3; break;
    default: Refuse("photometric interpretation " + std::to_string(P.Photometric) + " is not supported");
  }
  if (P.Samples < P.ColourSamples) Refuse("too few samples per pixel for its colour model");
  // The sample data and the row buffers (up to 8 bytes a sample) are bounded like the bitmap.
  CheckPictureSize(P.Width, P.Height, P.Layout.Bits * P.Samples);
  CheckPictureSize(P.Width, 1, 64 * P.Samples);
  // The first extra sample is alpha when it is declared so; samples of unspecified meaning are
  // left out rather than guessed to be transparency.
  const std::vector<uint16_t> Extra = ExtraSamples(Tif);
  if (P.Samples > P.ColourSamples && !Extra.empty() &&
      (Extra[0] == EXTRASAMPLE_ASSOCALPHA || Extra[0] == EXTRASAMPLE_UNASSALPHA)) {
    P.AlphaIndex = P.ColourSamples;
    P.Premultiplied = Extra[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return P;
}

// Output layout: 1-bit grey stays packed, indexed grey and palettes stay indexed, alpha gives 32
// bits, the rest 24.
TPixelFormat OutputFormat(const TPicture& P) {
  const bool Indexed = P.AlphaIndex < 0 && P.ColourSamples == 1 && P.Samples == 1 &&
                       (P.Photometric != PHOTOMETRIC_PALETTE || P.Layout.Bits <= 8);
  if (!Indexed) return P.AlphaIndex >= 0 ? pf32bit : pf24bit;
  return P.Photometric != PHOTOMETRIC_PALETTE && P.Layout.Bits == 1 && P.Layout.Kind == TSampleKind::Unsigned
             ? pf1bit
             : pf8bit;
}

void PrepareBitmap(const TPicture& P, TBitmap& Bitmap) {
  const TPixelFormat Format = OutputFormat(P);
  TPalette Palette;
  if (Format == pf8bit && P.Photometric == PHOTOMETRIC_PALETTE) {
    for (uint32_t i = 0; i < (1u << P.Layout.Bits); ++i)
      Palette.push_back({uint8_t(P.Map[0][i] >> 8), uint8_t(P.Map[1][i] >> 8), uint8_t(P.Map[2][i] >> 8), 0});
  } else if (Format == pf1bit) {
    Palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    if (P.InvertGrey) std::swap(Palette[0], Palette[1]);
  } else if (Format == pf8bit) {
    Palette = GreyPalette();
  }
  CheckPictureSize(P.Width, P.Height, PixelFormatBits(Format));
  Bitmap.SetPixelFormat(Format);
  if (!Palette.empty()) Bitmap.SetPalette(std::move(Palette));
  Bitmap.SetSize(int(P.Width), int(P.Height));
}

// Turns rows of samples (one buffer per plane, or one for interleaved samples) into bitmap rows.
class TRowWriter {
public:
  TRowWriter(const TPicture& P, TBitmap& Bitmap) : FP(P), FBitmap(Bitmap) {
    const size_t Count = size_t(P.Width) * P.Samples;
    if (P.Photometric == PHOTOMETRIC_CIELAB || P.Photometric == PHOTOMETRIC_ICCLAB ||
        P.Photometric == PHOTOMETRIC_PALETTE)
      FNumbers.resize(Count);
    FEight.resize(Count);
    FCmyk.resize(size_t(P.Width) * 4);
  }

  // Plane[p] holds the row's samples of plane p (the only plane for interleaved samples).
  void Write(int Row, const uint8_t* const* Plane) {
    uint8_t* Out = FBitmap.ScanLine(Row);
    const TPixelFormat Format = FBitmap.PixelFormat();
    const size_t Width = FP.Width;
    if (Format == pf1bit) {
      std::copy_n(Plane[0], (Width + 7) / 8, Out);
      return;
    }
    if (Format == pf8bit && FP.Photometric == PHOTOMETRIC_PALETTE) {
      SamplesToNumbers(Plane[0], FP.Layout, Width, FNumbers.data(), 1);
      for (size_t x = 0; x < Width; ++x) Out[x] = uint8_t(FNumbers[x]);
      return;
    }
    if (!FNumbers.empty()) Gather(Plane, SamplesToNumbers, FNumbers.data());
    Gather(Plane, SamplesTo8, FEight.data());
    const size_t Step = FP.Samples;
    const uint8_t* S = FEight.data();
    if (Format == pf8bit) {
      for (size_t x = 0; x < Width; ++x) Out[x] = FP.InvertGrey ? uint8_t(255 - S[x]) : S[x];
      return;
    }
    const int OutStep = Format == pf32bit ? 4 : 3;
    switch (FP.Photometric) {
      case PHOTOMETRIC_MINISWHITE:
      case PHOTOMETRIC_MINISBLACK:
        for (size_t x = 0; x < Width; ++x) {
          const uint8_t G = FP.InvertGrey ? uint8_t(255 - S[x * Step]) : S[x * Step];
          Out[x * OutStep] = Out[x * OutStep + 1] = Out[x * OutStep + 2] = G;
        }
        break;
      case PHOTOMETRIC_PALETTE:
        for (size_t x = 0; x < Width; ++x) {
          // The indices are below 2^Bits, the size of the colour map.
          const size_t Index = size_t(FNumbers[x * Step]);
          for (int c = 0; c < 3; ++c) Out[x * OutStep + c] = uint8_t(FP.Map[2 - c][Index] >> 8);
        }
        break;
      case PHOTOMETRIC_RGB:
        if (Step == 3 && OutStep == 3) {
          SwapRedBlue(S, Out, Width);
          break;
        }
        for (size_t x = 0; x < Width; ++x) {
          uint8_t* O = Out + x * OutStep;
          const uint8_t* I = S + x * Step;
          O[0] = I[2], O[1] = I[1], O[2] = I[0];
        }
        break;
      case PHOTOMETRIC_SEPARATED: {
        for (size_t x = 0; x < Width; ++x) std::copy_n(S + x * Step, 4, &FCmyk[x * 4]);
        // With alpha, converted into the row's front, then spread out to make room for it.
        if (FP.Cmyk) FP.Cmyk->RowToBgr(FCmyk.data(), Out, uint32_t(Width));
        else CmykRowToBgr(FCmyk.data(), Out, 8, uint32_t(Width * 4));
        if (OutStep == 4)
          for (size_t x = Width; x-- > 0;) std::copy_backward(Out + x * 3, Out + x * 3 + 3, Out + x * 4 + 3);
        break;
      }
      default: WriteLab(Out, OutStep); break;
    }
    if (OutStep == 4) {
      for (size_t x = 0; x < Width; ++x) Out[x * 4 + 3] = S[x * Step + size_t(FP.AlphaIndex)];
      if (FP.Premultiplied) UnpremultiplyBgra(Out, Width);
    }
  }

private:
  template <class TOut>
  void Gather(const uint8_t* const* Plane, void (*Convert)(const uint8_t*, const TSampleLayout&, size_t, TOut*, size_t),
              TOut* Out) {
    if (!FP.Planar) {
      Convert(Plane[0], FP.Layout, size_t(FP.Width) * FP.Samples, Out, 1);
      return;
    }
    for (int p = 0; p < FP.Samples; ++p) Convert(Plane[p], FP.Layout, FP.Width, Out + p, FP.Samples);
  }

  void WriteLab(uint8_t* Out, int OutStep) {
    const size_t Step = FP.Samples;
    const bool Float = FP.Layout.Kind == TSampleKind::Float;
    const double LMax = Float ? 100 : double((uint64_t(1) << FP.Layout.Bits) - 1);
    // a* and b* are stored in units of 1 (8 bits) or 1/256 (16 bits).
    const double Unit = Float || FP.Layout.Bits <= 8 ? 1 : 256;
    const double Half = Float ? 0 : double(uint64_t(1) << (FP.Layout.Bits - 1));
    // CIE L*a*b* stores a* and b* as two's complement numbers even in unsigned samples; ICC
    // L*a*b* stores them with half the range added.
    auto Chroma = [&](double V) {
      if (FP.LabOffset) V -= Half;
      else if (FP.Layout.Kind == TSampleKind::Unsigned && V >= Half) V -= 2 * Half;
      return V / Unit;
    };
    for (size_t x = 0; x < FP.Width; ++x) {
      const double* N = &FNumbers[x * Step];
      LabToBgr(N[0] * 100 / LMax, Chroma(N[1]), Chroma(N[2]), Out + x * OutStep);
    }
  }

  const TPicture& FP;
  TBitmap& FBitmap;
  std::vector<double> FNumbers;
  std::vector<uint8_t> FEight, FCmyk;
};

// The most bytes Count packed bytes of a strip or tile can give, for the compressions whose
// expansion is bounded; -1 for the others. JPEG needs at least one bit for each 8 x 8 block of a
// component, so a byte gives at most 512 pixels; CCITT codes at least one bit for each row.
int64_t MostDecodedBytes(uint16_t Compression, int64_t Count, int64_t BytesPerPixel, int64_t RowBytes, int64_t Rows) {
  switch (Compression) {
    case COMPRESSION_NONE: return Count;
    case COMPRESSION_LZW: return MostTiffLzwOutput(Count);
    case COMPRESSION_PACKBITS: return MostPackbitsOutput(Count);
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return Count * 1032 + 1032;  // deflate's largest ratio
    case COMPRESSION_OJPEG:
    // A JPEG stream holds at most 10 components, however many samples the pixel claims.
    case COMPRESSION_JPEG: return Count * 512 * std::min<int64_t>(BytesPerPixel, 10);
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLEW: return std::min(Count * 8, Rows) * RowBytes;
    // A zstd block of 4 bytes repeats one byte 128 KiB times. LZMA's range coder spends about
    // 0.3 bits on its longest match (273 bytes) at best: a run of zeros packs about 7,070 to 1.
    case COMPRESSION_ZSTD: return Count * 32768 + 32768;
    case COMPRESSION_LZMA: return Count * 8192 + 8192;
    // LogLuv packs each byte plane in runs of at most 129 bytes from 2: under 65 pixels a byte.
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24: return (Count + 1) * 65 * BytesPerPixel;
    // NeXT and ThunderScan code runs of at most 63 pixels a byte, of 2 and 4 bits.
    case COMPRESSION_NEXT: return Count * 16;
    case COMPRESSION_THUNDERSCAN: return Count * 32;
    // PixarLog deflates 16-bit values, which become samples of up to 32 bits.
    case COMPRESSION_PIXARLOG: return (Count * 1032 + 1032) * 2;
    // JBIG, WebP and LERC code a picture of one colour in a few bytes whatever its size: no bound.
    default: return -1;
  }
}

// Where the data of strip or tile i starts and how many of its bytes are there: byte counts past
// the end of the file count only what is there.
std::pair<int64_t, int64_t> StrileData(TIFF* Tif, uint32_t i, int64_t FileSize) {
  const uint64_t Offset = TIFFGetStrileOffset(Tif, i);
  const int64_t There = Offset < uint64_t(FileSize) ? FileSize - int64_t(Offset) : 0;
  return {int64_t(Offset), std::min(int64_t(std::min<uint64_t>(TIFFGetStrileByteCount(Tif, i), INT32_MAX)), There)};
}

// The bounds of LZW, Deflate, LZMA and zstd are loose: 64 KiB of LZW codes may claim 238 MB, of
// zstd 2 GB. Data that packs a large picture more than 16 to 1 is measured, as in the own reader:
// its strips or tiles, unpacked, must give at least a sixteenth of the picture. Strips that share
// bytes count, together, as much of what they give as the file holds of what they read (Sum of
// their byte counts); the measuring reads at most four times the file's size. Damaged data counts
// what it gives before the damage, and an invalid LZW code nothing (libtiff refuses the strip
// when it gets there). Old-style LZW codes, which only libtiff reads, are left to the bound.
void CheckDataGivesRows(TIFF* Tif, TStream& Stream, int64_t Base, uint32_t Blocks, int64_t Needed, int64_t Sum,
                        uint32_t Width, uint32_t Height) {
  const auto Compression = FieldDefaulted<uint16_t>(Tif, TIFFTAG_COMPRESSION);
  const bool Lzw = Compression == COMPRESSION_LZW;
  if (!Lzw && !TTiffUnpackedCounter::Counts(Compression)) return;
  const int64_t FileSize = Stream.Size() - Base;
  const double Share = Sum > FileSize ? double(FileSize) / double(Sum) : 1;
  if (double(Sum) * Share >= double(Needed / 16)) return;
  const bool Reversed = FieldDefaulted<uint16_t>(Tif, TIFFTAG_FILLORDER) != FILLORDER_MSB2LSB;
  const uint64_t BlockBytes =
      std::min<uint64_t>(TIFFIsTiled(Tif) ? TIFFTileSize64(Tif) : TIFFStripSize64(Tif), kMaxPixelBytes);
  TTIFFLZW LzwCounter;
  TTiffUnpackedCounter Counter(Compression);
  std::vector<uint8_t> Data;
  int64_t Gives = 0, Read = 0;
  for (uint32_t i = 0; i < Blocks && Read <= 4 * FileSize; ++i) {
    const auto [Offset, Count] = StrileData(Tif, i, FileSize);
    if (Count == 0) continue;
    Read += Count;
    Data.resize(size_t(Count));
    Stream.SetPosition(Base + Offset);
    Stream.ReadBuffer(Data.data(), Count);
    if (Reversed) TIFFReverseBits(Data.data(), Count);  // as libtiff turns them before decoding
    if (Lzw && Count >= 2 && Data[0] == 0 && (Data[1] & 1)) return;  // old-style codes
    if (Lzw) {
      try {
        Gives += int64_t(LzwCounter.CountOutput(Data, size_t(BlockBytes)));
      } catch (const Exception&) {
        // an invalid code: the strip gives nothing
      }
    } else {
      Gives += int64_t(Counter.Count(Data, BlockBytes));
    }
    if (double(Gives) * Share >= double(Needed / 16)) return;
  }
  Refuse("the strip data cannot fill a " + std::to_string(Width) + " x " + std::to_string(Height) + " picture");
}

// Refuses a large picture whose strips or tiles cannot fill it, before the picture is allocated:
// a few bytes of a file would otherwise make a gigabyte (allocating it alone takes seconds).
// The bitmap counts too: rows of a few bits a pixel may become 24-bit pixels. Pictures whose
// pixels are costly to convert (L*a*b*) may be left unfilled only up to an eighth of the usual
// size, so that filling them takes no longer.
// YCbCr samples count only their luma, as the chroma may be subsampled.
void CheckDataCanFill(TIFF* Tif, TStream& Stream, int64_t Base, uint32_t Width, uint32_t Height, int OutputBits) {
  const auto Compression = FieldDefaulted<uint16_t>(Tif, TIFFTAG_COMPRESSION);
  const auto Bits = FieldDefaulted<uint16_t>(Tif, TIFFTAG_BITSPERSAMPLE);
  const auto Photometric = Field<uint16_t>(Tif, TIFFTAG_PHOTOMETRIC, 0);
  const int64_t Samples = Photometric == PHOTOMETRIC_YCBCR
                             ? 1
                             : FieldDefaulted<uint16_t>(Tif, TIFFTAG_SAMPLESPERPIXEL);
  // Width x Height passed the size check for 1 bit per pixel; pixels wider than 4096 bits (256
  // samples of 16 bits) are refused, which keeps every product below 2^50.
  if (Samples * Bits > 4096)
    Refuse("pixels of " + std::to_string(Samples) + " samples of " + std::to_string(Bits) + " bits are not supported");
  const int64_t PixelBits = Samples * Bits;
  const int64_t RowBytes = (int64_t(Width) * PixelBits + 7) / 8;
  const int64_t Needed = RowBytes * Height;
  const int64_t Unfilled = Photometric == PHOTOMETRIC_CIELAB || Photometric == PHOTOMETRIC_ICCLAB
                               ? kUnfilledPictureBytes / 8
                               : kUnfilledPictureBytes;
  // Every sample is converted on its own, so narrow samples count as bytes of work too. So do the
  // pieces the picture is read in, each a call of its own, counted as sixteen samples:
  // every strip or tile, every row of every plane, and every row of a tile. A tall picture of
  // many one-bit planes in empty strips is millions of them.
  const int64_t SampleCount = int64_t(Width) * Height * std::min<int64_t>(Samples, 4096);
  const bool Tiled = TIFFIsTiled(Tif);
  const uint32_t Blocks = Tiled ? TIFFNumberOfTiles(Tif) : TIFFNumberOfStrips(Tif);
  const int64_t Planes = FieldDefaulted<uint16_t>(Tif, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE
                             ? FieldDefaulted<uint16_t>(Tif, TIFFTAG_SAMPLESPERPIXEL)
                             : 1;
  uint32_t TileWidth = 0;
  if (Tiled) TIFFGetField(Tif, TIFFTAG_TILEWIDTH, &TileWidth);
  const int64_t TilesAcross = TileWidth ? (int64_t(Width) + TileWidth - 1) / TileWidth : 1;
  const int64_t Pieces = Blocks + int64_t(Height) * Planes * (Tiled ? TilesAcross + 1 : 1);
  if (Needed <= Unfilled && SampleCount + 16 * Pieces <= Unfilled &&
      BytesPerScanLine(Width, OutputBits) * Height <= Unfilled)
    return;
  const int64_t FileSize = Stream.Size() - Base;
  int64_t Most = 0, Sum = 0;
  for (uint32_t i = 0; i < Blocks; ++i) {
    const int64_t Count = StrileData(Tif, i, FileSize).second;
    const int64_t Bytes = MostDecodedBytes(Compression, Count, std::max<int64_t>(1, PixelBits / 8), RowBytes, Height);
    if (Bytes < 0) return;  // no bound known for this compression
    // Saturated: each term stays below 2^48, so neither sum can wrap.
    Most = std::min<int64_t>(Most + Bytes, int64_t(1) << 60), Sum = std::min<int64_t>(Sum + Count, int64_t(1) << 60);
  }
  // Strips may point at the same bytes: thousands of them at one small packed block would fill a
  // huge picture from a few bytes. The file's bytes count at most once.
  if (Sum > FileSize) Most = int64_t(double(Most) * double(FileSize) / double(Sum));
  if (Most < Needed)
    Refuse("the strip data cannot fill a " + std::to_string(Width) + " x " + std::to_string(Height) + " picture");
  CheckDataGivesRows(Tif, Stream, Base, Blocks, Needed, Sum, Width, Height);
}

// Checks a strip or tile buffer size from the file against what the picture can need, so that
// a small file cannot make us allocate a large buffer.
void CheckBlockSize(uint64_t Bytes, const TPicture& P) {
  const uint64_t PictureBytes = (uint64_t(P.Width) * P.Samples * P.Layout.Bits + 7) / 8 * P.Height;
  if (Bytes == 0 || Bytes > uint64_t(kMaxPixelBytes) || Bytes > 4 * PictureBytes + (uint64_t(1) << 20))
    Refuse("strip or tile size out of range");
}

// Reads the picture band by band: a band is a strip, or a row of tiles, of every plane.
void ReadSamples(TIFF* Tif, TClient& Client, const TPicture& P, TBitmap& Bitmap) {
  const int Planes = P.Planar ? P.Samples : 1;
  const uint64_t RowBytes = (uint64_t(P.Width) * (P.Planar ? 1 : P.Samples) * P.Layout.Bits + 7) / 8;
  const bool Tiled = TIFFIsTiled(Tif);
  uint32_t BandRows = 0, TileWidth = 0;
  uint64_t BlockBytes;
  if (Tiled) {
    TIFFGetField(Tif, TIFFTAG_TILEWIDTH, &TileWidth);
    TIFFGetField(Tif, TIFFTAG_TILELENGTH, &BandRows);
    if (TileWidth == 0 || BandRows == 0) Refuse("tile size out of range");
    BlockBytes = TIFFTileSize64(Tif);
  } else {
    BandRows = std::min(FieldDefaulted<uint32_t>(Tif, TIFFTAG_ROWSPERSTRIP), P.Height);
    BlockBytes = TIFFStripSize64(Tif);
  }
  CheckBlockSize(BlockBytes, P);
  const uint64_t BandRowBytes = RowBytes;
  CheckBlockSize(BandRowBytes * BandRows, P);
  if (!Tiled && BlockBytes < RowBytes * BandRows) Refuse("strip size out of range");
  if (Tiled && TIFFTileRowSize64(Tif) * BandRows > BlockBytes) Refuse("tile size out of range");

  auto Failed = [&](const char* What) {
    Refuse(Client.Error.empty() ? std::string(What) : Client.Error);
  };
  std::vector<std::vector<uint8_t>> Band(size_t(Planes), std::vector<uint8_t>(size_t(BandRowBytes * BandRows)));
  std::vector<uint8_t> Block(Tiled ? size_t(BlockBytes) : 0);
  std::vector<const uint8_t*> Rows(static_cast<size_t>(Planes));
  TRowWriter Writer(P, Bitmap);
  for (uint32_t Top = 0; Top < P.Height; Top += BandRows) {
    const uint32_t Count = std::min(BandRows, P.Height - Top);
    for (int p = 0; p < Planes; ++p) {
      if (!Tiled) {
        const tmsize_t Want = tmsize_t(RowBytes * Count);
        if (TIFFReadEncodedStrip(Tif, TIFFComputeStrip(Tif, Top, uint16_t(p)), Band[size_t(p)].data(), Want) < Want)
          Failed("a strip is damaged or missing");
        continue;
      }
      const uint64_t TileRowBytes = TIFFTileRowSize64(Tif);
      for (uint32_t Left = 0; Left < P.Width; Left += TileWidth) {
        if (TIFFReadEncodedTile(Tif, TIFFComputeTile(Tif, Left, Top, 0, uint16_t(p)), Block.data(),
                                tmsize_t(BlockBytes)) < 0)
          Failed("a tile is damaged or missing");
        // Tiles are a multiple of 16 pixels wide, so each starts on a byte of the row.
        const uint64_t At = uint64_t(Left) * (P.Planar ? 1 : P.Samples) * P.Layout.Bits / 8;
        const uint64_t Take = std::min(TileRowBytes, RowBytes - At);
        for (uint32_t r = 0; r < Count; ++r)
          std::copy_n(&Block[size_t(r * TileRowBytes)], size_t(Take), &Band[size_t(p)][size_t(r * BandRowBytes + At)]);
      }
    }
    for (uint32_t r = 0; r < Count; ++r) {
      for (int p = 0; p < Planes; ++p) Rows[size_t(p)] = &Band[size_t(p)][size_t(r * BandRowBytes)];
      Writer.Write(int(Top + r), Rows.data());
    }
  }
}

// YCbCr, old-style JPEG and LogLuv: libtiff's RGBA reader converts them (premultiplying any
// alpha, which is divided out again).
void ReadThroughRGBA(TIFF* Tif, TClient& Client, TBitmap& Bitmap) {
  char Message[1024] = "";
  if (!TIFFRGBAImageOK(Tif, Message)) Refuse(Message);
  TIFFRGBAImage Image{};
  if (!TIFFRGBAImageBegin(&Image, Tif, 0, Message)) Refuse(Message);
  struct TEnd {
    TIFFRGBAImage* I;
    ~TEnd() { TIFFRGBAImageEnd(I); }
  } End{&Image};
  // Rows in the order they are stored, like every other path.
  Image.req_orientation = Image.orientation;
  const uint32_t Width = Image.width, Height = Image.height;
  const bool Alpha = Image.alpha != 0;
  CheckPictureSize(Width, Height, 32);
  // Cleared at memory speed (a vector clears it element by element, slow in checked builds).
  const size_t Pixels = size_t(Width) * Height;
  const auto Raster = std::make_unique_for_overwrite<uint32_t[]>(Pixels);
  std::memset(Raster.get(), 0, Pixels * sizeof(uint32_t));
  if (!TIFFRGBAImageGet(&Image, Raster.get(), Width, Height))
    Refuse(Client.Error.empty() ? "the picture data is damaged" : Client.Error);
  Bitmap.SetPixelFormat(Alpha ? pf32bit : pf24bit);
  Bitmap.SetSize(int(Width), int(Height));
  // A raster pixel holds red in its low byte, then green, blue and alpha; a 32-bit bitmap pixel,
  // stored little-endian, blue in its low byte.
  for (uint32_t y = 0; y < Height; ++y) {
    uint8_t* Out = Bitmap.ScanLine(int(y));
    const uint32_t* In = &Raster[size_t(y) * Width];
    if (Alpha) {
      for (const uint32_t* End = In + Width; In != End; ++In, Out += 4) {
        const uint32_t Bgra = (*In & 0xFF00FF00u) | (*In >> 16 & 0xFFu) | (*In & 0xFFu) << 16;
        std::memcpy(Out, &Bgra, 4);
      }
      UnpremultiplyBgra(Bitmap.ScanLine(int(y)), Width);
    } else {
      for (const uint32_t* End = In + Width; In != End; ++In, Out += 3)
        Out[0] = uint8_t(*In >> 16), Out[1] = uint8_t(*In >> 8), Out[2] = uint8_t(*In);
    }
  }
}

}  // namespace

bool LoadTIFFThroughLibrary(TStream& Stream, TBitmap& Bitmap) {
  const int64_t Base = Stream.Position();
  TClient Client{Stream, Base, {}};
  TTiffPtr Tif = OpenOnStream(Client);
  if (!Tif || OwnReaderCovers(Tif.get())) {
    Stream.SetPosition(Base);
    return false;
  }
  TIFF* T = Tif.get();
  Client.Error.clear();  // what the look at the directory raised is no reason to refuse
  const auto Compression = FieldDefaulted<uint16_t>(T, TIFFTAG_COMPRESSION);
  if (!TIFFIsCODECConfigured(Compression))
    Refuse("compression scheme " + std::to_string(Compression) + " is not supported");
  // Fax codings hold bilevel pictures: one 1-bit sample a pixel. More samples would each be
  // converted though none is shown, thousands of them from a few bytes.
  const bool Fax = Compression == COMPRESSION_CCITTRLE || Compression == COMPRESSION_CCITTFAX3 ||
                   Compression == COMPRESSION_CCITTFAX4 || Compression == COMPRESSION_CCITTRLEW;
  if (Fax && FieldDefaulted<uint16_t>(T, TIFFTAG_SAMPLESPERPIXEL) != 1)
    Refuse("fax compression holds one sample a pixel, not " +
           std::to_string(FieldDefaulted<uint16_t>(T, TIFFTAG_SAMPLESPERPIXEL)));
  const auto Photometric = Field<uint16_t>(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  uint32_t Width = 0, Height = 0;
  TIFFGetField(T, TIFFTAG_IMAGEWIDTH, &Width);
  TIFFGetField(T, TIFFTAG_IMAGELENGTH, &Height);
  CheckPictureSize(Width, Height, 1);
  if (Photometric == PHOTOMETRIC_YCBCR && Compression == COMPRESSION_JPEG) {
    // The JPEG decoder hands out RGB; from here on the picture is read as RGB.
    TIFFSetField(T, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  if ((Photometric == PHOTOMETRIC_YCBCR && Compression != COMPRESSION_JPEG) || Compression == COMPRESSION_OJPEG ||
      Photometric == PHOTOMETRIC_LOGLUV || Photometric == PHOTOMETRIC_LOGL) {
    CheckDataCanFill(T, Stream, Base, Width, Height, 32);
    Bitmap.Clear();
    ReadThroughRGBA(T, Client, Bitmap);
    Bitmap.Metadata().IccProfile = IccProfileOf(T);
    return true;
  }
  TPicture P = Describe(T, Photometric == PHOTOMETRIC_YCBCR ? PHOTOMETRIC_RGB : Photometric);
  CheckDataCanFill(T, Stream, Base, Width, Height, PixelFormatBits(OutputFormat(P)));
  std::vector<uint8_t> Icc = IccProfileOf(T);
  const TCmykProfile Cmyk(P.Photometric == PHOTOMETRIC_SEPARATED ? std::span<const uint8_t>(Icc) : std::span<const uint8_t>(), 8);
  if (Cmyk.Usable()) {
    P.Cmyk = &Cmyk;
    Icc.clear();  // the pixels are sRGB afterwards
  }
  PrepareBitmap(P, Bitmap);
  ReadSamples(T, Client, P, Bitmap);
  Bitmap.Metadata().IccProfile = std::move(Icc);
  return true;
}

}  // namespace kw
