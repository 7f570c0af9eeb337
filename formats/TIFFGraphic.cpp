// TIFF reader. Layout:
//   header      byte order ("MM" big-endian, anything else little-endian), version 42, offset of
//               the first image directory; every offset counts from the header's position
//   directory   16-bit entry count, then 12-byte entries sorted by tag: tag, type, count and
//               either the values themselves (when they fit in 4 bytes) or their offset
//   strips      rows of interleaved samples, uncompressed, LZW or PackBits
// Only the first directory is read. Samples are always taken pixel by pixel; planar layout,
// orientation and fill order are not looked at. An ICC profile (tag 34675, UNDEFINED bytes)
// goes with the picture; CMYK pixels are converted through it where there is one.
//
// Loading runs in three steps: the directory becomes a plain layout (ReadLayout), the layout
// chooses the pixel format and one row handling for the whole picture (ChooseRows), and the
// strips are decoded row by row into the bitmap (DecodeStrips).
#include "formats/TIFFGraphic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "codecs/PackbitsRLE.h"
#include "codecs/SampleConverters.h"
#include "codecs/TIFFLZW.h"
#include "formats/TIFFLibReader.h"
#include "platform/ByteReader.h"
#include "platform/CmykProfile.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TTIFFGraphic, TBitmap)

namespace {

[[noreturn]] void InvalidTIFF() { throw Exception("Invalid TIFF file."); }

enum : uint16_t {
  tagImageWidth = 256,
  tagImageLength = 257,
  tagBitsPerSample = 258,
  tagCompression = 259,
  tagPhotometric = 262,
  tagStripOffsets = 273,
  tagSamplesPerPixel = 277,
  tagRowsPerStrip = 278,
  tagStripByteCounts = 279,
  tagPredictor = 317,
  tagColorMap = 320,
  tagExtraSamples = 338,
  tagIccProfile = 34675,
};

enum : uint32_t { compNone = 1, compLZW = 5, compPackBits = 32773 };

// Width in bytes of the field types the reader uses (0: a type it does not use).
uint32_t TypeWidth(uint16_t Type) {
  switch (Type) {
    case 1: return 1;          // BYTE
    case 3: case 8: return 2;  // SHORT, SSHORT
    case 4: case 9: return 4;  // LONG, SLONG
    default: return 0;
  }
}

// Numbers in the file's byte order.
struct TOrder {
  bool BigEndian;
  uint16_t U16(TByteReader& R) const { return BigEndian ? R.U16BE() : R.U16LE(); }
  uint32_t U32(TByteReader& R) const { return BigEndian ? R.U32BE() : R.U32LE(); }
  uint32_t Value(TByteReader& R, uint16_t Type) const {
    switch (TypeWidth(Type)) {
      case 1: return R.U8();
      case 2: return U16(R);
      default: return U32(R);
    }
  }
};

struct TEntry {
  uint16_t Tag, Type;
  uint32_t Count;
  std::array<uint8_t, 4> Value;  // as stored in the file
};

// The first image directory, with field lookup by bisection (the entries are sorted by tag).
class TDirectory {
public:
  TDirectory(TStream& Stream, int64_t Base, TOrder Order) : FStream(Stream), FBase(Base), FOrder(Order) {}

  void Read(uint32_t Offset) {
    FStream.SetPosition(FBase + Offset);
    const std::vector<uint8_t> CountBytes = FStream.ReadBytes(2);
    TByteReader CountReader(CountBytes);
    // ReadBytes checks that the entries are there before it allocates.
    const std::vector<uint8_t> Raw = FStream.ReadBytes(int64_t(FOrder.U16(CountReader)) * 12);
    TByteReader R(Raw);
    FEntries.resize(Raw.size() / 12);
    for (TEntry& E : FEntries) {
      E.Tag = FOrder.U16(R), E.Type = FOrder.U16(R), E.Count = FOrder.U32(R);
      R.Read(E.Value.data(), 4);
    }
  }

  // Bisection that stops at the first match it meets, so that a directory out of order finds
  // the same entries it always has.
  const TEntry* Locate(uint16_t Tag) const {
    size_t Lo = 0, Hi = FEntries.size();
    while (Lo < Hi) {
      const size_t Mid = (Lo + Hi) / 2;
      if (FEntries[Mid].Tag == Tag) return &FEntries[Mid];
      if (FEntries[Mid].Tag < Tag) Lo = Mid + 1;
      else Hi = Mid;
    }
    return nullptr;
  }

  // One value; for a field of several values its offset.
  uint32_t FieldValue(uint16_t Tag, uint32_t Default) const {
    const TEntry* E = Locate(Tag);
    if (!E) return Default;
    TByteReader R(E->Value.data(), 4);
    if (E->Count != 1) return FOrder.U32(R);
    return TypeWidth(E->Type) ? FOrder.Value(R, E->Type) : Default;
  }

  uint32_t FieldCount(uint16_t Tag, uint32_t Default) const {
    const TEntry* E = Locate(Tag);
    return E ? E->Count : Default;
  }

  // All values of a field (empty when it is absent or of a type the reader does not use).
  std::vector<uint32_t> FieldValues(uint16_t Tag) const {
    const TEntry* E = Locate(Tag);
    if (!E) return {};
    const uint32_t Width = TypeWidth(E->Type);
    if (!Width) return {};
    const int64_t Bytes = int64_t(E->Count) * Width;
    std::vector<uint8_t> Stored(E->Value.begin(), E->Value.end());
    if (Bytes > 4) {
      TByteReader OffsetReader(E->Value.data(), 4);
      FStream.SetPosition(FBase + FOrder.U32(OffsetReader));
      Stored = FStream.ReadBytes(Bytes);  // refuses counts the stream cannot hold
    }
    TByteReader R(Stored);
    std::vector<uint32_t> Values(E->Count);
    for (uint32_t& V : Values) V = FOrder.Value(R, E->Type);
    return Values;
  }

  // The bytes of a BYTE or UNDEFINED field; empty when it is absent, of another type, or does
  // not lie inside the stream.
  std::vector<uint8_t> FieldBytes(uint16_t Tag) const {
    const TEntry* E = Locate(Tag);
    if (!E || (E->Type != 1 && E->Type != 7)) return {};
    if (E->Count <= 4) return std::vector<uint8_t>(E->Value.begin(), E->Value.begin() + E->Count);
    TByteReader OffsetReader(E->Value.data(), 4);
    FStream.SetPosition(FBase + FOrder.U32(OffsetReader));
    try {
      return FStream.ReadBytes(E->Count);
    } catch (const EReadError&) {
      return {};
    }
  }

private:
  TStream& FStream;
  int64_t FBase;
  TOrder FOrder;
  std::vector<TEntry> FEntries;
};

// Everything the pixel step needs from the header and the directory.
struct TLayout {
  bool BigEndian = false;
  uint32_t Width = 0, Height = 0;
  uint32_t Bits = 1;  // the first BitsPerSample value
  uint32_t Compression = compNone, Photometric = 0, SamplesPerPixel = 1;
  int64_t ColourSamples = 1;
  uint8_t BitsPerPixel = 1;  // the first BitsPerSample value x SamplesPerPixel, kept 8 bits wide
  int64_t BytesPerRow = 0;
  bool Differencing = false;
  std::vector<uint32_t> StripOffsets, RowsPerStrip, StripByteCounts;
  std::array<uint16_t, 768> ColorMap{};  // 2^n red values, then 2^n green, then 2^n blue
  std::vector<uint8_t> IccProfile;  // the embedded colour profile, if any
};

TLayout ReadLayout(TStream& Stream, int64_t Base) {
  const std::vector<uint8_t> HeaderBytes = Stream.ReadBytes(8);
  TByteReader Header(HeaderBytes);
  TLayout L;
  L.BigEndian = Header.U8() == 'M' && Header.U8() == 'M';
  const TOrder Order{L.BigEndian};
  Header.Seek(2);
  if (Order.U16(Header) != 42) InvalidTIFF();
  TDirectory Dir(Stream, Base, Order);
  Dir.Read(Order.U32(Header));

  L.Width = Dir.FieldValue(tagImageWidth, 0);
  L.Height = Dir.FieldValue(tagImageLength, 0);
  const std::vector<uint32_t> BitsPerSample = Dir.FieldValues(tagBitsPerSample);
  L.Bits = BitsPerSample.empty() ? 1 : BitsPerSample[0];
  L.Compression = Dir.FieldValue(tagCompression, compNone);
  L.Photometric = Dir.FieldValue(tagPhotometric, 0) & 0xFF;
  L.StripOffsets = Dir.Locate(tagStripOffsets) ? Dir.FieldValues(tagStripOffsets) : std::vector<uint32_t>{0};
  L.SamplesPerPixel = Dir.FieldValue(tagSamplesPerPixel, 1) & 0xFF;
  L.RowsPerStrip = Dir.FieldValues(tagRowsPerStrip);
  if (L.RowsPerStrip.empty()) L.RowsPerStrip = {L.Height};
  L.StripByteCounts = Dir.FieldValues(tagStripByteCounts);
  L.Differencing = Dir.FieldValue(tagPredictor, 0) == 2;
  L.ColourSamples = int64_t(L.SamplesPerPixel) - Dir.FieldCount(tagExtraSamples, 0);
  L.BitsPerPixel = uint8_t(L.Bits * L.SamplesPerPixel);
  L.BytesPerRow = (int64_t(L.Width) * L.BitsPerPixel + 7) / 8;
  // A profile that is not there completely is left out: the pixels do not depend on it.
  L.IccProfile = Dir.FieldBytes(tagIccProfile);

  if (L.ColourSamples == 1 && L.Photometric == 3) {
    Stream.SetPosition(Base + Dir.FieldValue(tagColorMap, 0));
    const size_t Values = L.BitsPerPixel >= 8 ? 768 : size_t(3) << L.BitsPerPixel;
    const std::vector<uint8_t> Raw = Stream.ReadBytes(int64_t(Values) * 2);
    TByteReader R(Raw);
    for (size_t i = 0; i < Values; ++i) L.ColorMap[i] = Order.U16(R);
  }
  return L;
}

// The palette of a one-colour-sample picture.
TPalette MakePalette(const TLayout& L) {
  const int E = L.BitsPerPixel == 1 ? 2 : L.BitsPerPixel == 4 ? 16 : 256;
  const int Step = E == 2 ? 255 : E == 16 ? 17 : 1;
  TPalette P(static_cast<size_t>(E));
  for (int i = 0; i < E; ++i) {
    if (L.Photometric == 3) {
      P[i] = {uint8_t(L.ColorMap[i] >> 8), uint8_t(L.ColorMap[E + i] >> 8), uint8_t(L.ColorMap[2 * E + i] >> 8), 0};
    } else {
      // White is zero for photometric 0; every other value gets the ramp of black is zero.
      uint8_t Grey = uint8_t((L.Photometric == 0 ? E - 1 - i : i) * Step);
      P[i] = {Grey, Grey, Grey, 0};
    }
  }
  return P;
}

// How every decoded row of the picture becomes a bitmap row: copied, or through one converter.
struct TRows {
  TPixelFormat Format = pf24bit;  // pf24bit also where the layout sets no format
  bool Palette = false;
  RowConverter Converter = nullptr;
  // The converter's sample and pixel sizes, which bound its count so that it stays inside the
  // source row and the bitmap row.
  uint32_t SamplesPerPixel = 1;   // of the converter's output pixel
  uint32_t InBytesPerSample = 1;  // 0: the converter writes nothing at this depth
  uint32_t OutBytesPerPixel = 1;
  // Horizontal differencing: byte by byte (Undo), or on 16-bit samples (Undo16Samples, the
  // samples a pixel) once their byte order is the machine's.
  void (*Undo)(uint8_t*, uint32_t) = nullptr;
  uint32_t Undo16Samples = 0;
  uint32_t UndoBytesPerPixel = 1;
};

TRows ChooseRows(const TLayout& L) {
  TRows R;
  const uint32_t Bytes = L.Bits == 8 ? 1 : L.Bits == 16 ? 2 : 0;
  auto Use = [&](TPixelFormat Format, RowConverter Converter, uint32_t Samples, uint32_t InBytes, uint32_t OutBytes) {
    R.Format = Format, R.Converter = Converter;
    R.SamplesPerPixel = Samples, R.InBytesPerSample = InBytes, R.OutBytesPerPixel = OutBytes;
  };
  if (L.ColourSamples == 1) {
    R.Palette = true;
    if (L.Bits == 1) R.Format = pf1bit;
    else if (L.Bits == 4) R.Format = pf4bit;
    else if (L.Bits == 8) R.Format = pf8bit;
    else if (L.Bits == 16) Use(pf8bit, NarrowSamples16To8, 1, 2, 1);
    else R.Palette = false;  // the palette only means something to a bitmap with indices
  } else if (L.ColourSamples == 3) {
    if (L.Photometric == 2 && L.SamplesPerPixel > 3) Use(pf32bit, RgbaRowToBgra, 4, Bytes, 4);
    else if (L.Photometric == 2) Use(pf24bit, RgbRowToBgr, 3, Bytes, 3);
    else if (L.Photometric == 8) Use(pf24bit, LabRowToBgr, 3, 1, 3);
    // YCbCr (6) and the rest: the samples are copied unconverted.
  } else if (L.ColourSamples == 4) {
    if (L.Photometric == 2) Use(pf32bit, RgbaRowToBgra, 4, Bytes, 4);
    else if (L.Photometric == 5) Use(pf24bit, CmykRowToBgr, 4, Bytes, 3);
  } else {
    R.Format = pfDevice;
  }
  if (L.Differencing && L.Bits == 16) {
    R.Undo16Samples = std::max<uint32_t>(1, L.SamplesPerPixel), R.UndoBytesPerPixel = 2 * R.Undo16Samples;
  } else if (L.Differencing) {
    if (L.SamplesPerPixel == 3) R.Undo = UndoDifferencing3, R.UndoBytesPerPixel = 3;
    else if (L.SamplesPerPixel == 4) R.Undo = UndoDifferencing4, R.UndoBytesPerPixel = 4;
    else R.Undo = UndoDifferencing1;
  }
  return R;
}

// One strip, checked against the stream: where its data starts, how many packed bytes are
// really there, which rows it holds and how large its buffer must be.
struct TStrip {
  int64_t Offset = 0, Count = 0, Size = 0;
  int64_t Most = 0;  // the most bytes of its rows the data can give
  uint32_t FirstRow = 0, Rows = 0;
};

std::vector<TStrip> PlanStrips(const TLayout& L, int64_t Base, int64_t StreamSize) {
  std::vector<TStrip> Strips;
  if (L.BytesPerRow == 0) return Strips;  // nothing to read
  uint32_t Row = 0;
  for (size_t s = 0; s < L.StripOffsets.size() && Row < L.Height; ++s) {
    TStrip S;
    // A single strip holds the whole picture whatever RowsPerStrip says.
    const uint32_t Rows =
        L.StripOffsets.size() == 1 ? L.Height : L.RowsPerStrip[std::min(s, L.RowsPerStrip.size() - 1)];
    S.FirstRow = Row, S.Rows = std::min(Rows, L.Height - Row);
    S.Offset = Base + L.StripOffsets[s];
    const int64_t Available = std::max<int64_t>(0, StreamSize - S.Offset);
    // Byte counts beyond the end of the file deliver what is there.
    S.Count = std::min<int64_t>({s < L.StripByteCounts.size() ? L.StripByteCounts[s] : 0, Available, INT32_MAX});
    // The strip buffer need not be larger than the data can fill, in whole rows: a small file
    // cannot make us allocate a large strip.
    const int64_t MostBytes = L.Compression == compLZW ? MostTiffLzwOutput(S.Count)
                              : L.Compression == compPackBits ? MostPackbitsOutput(S.Count)
                                                                : Available;
    S.Size = std::min(int64_t(S.Rows) * L.BytesPerRow,
                      (MostBytes + L.BytesPerRow - 1) / L.BytesPerRow * L.BytesPerRow);
    S.Most = std::min(int64_t(S.Rows) * L.BytesPerRow, MostBytes);
    Strips.push_back(S);
    Row += S.Rows;
  }
  return Strips;
}

[[noreturn]] void CannotFill(const TLayout& L) {
  throw Exception("TIFF: the strip data cannot fill a " + std::to_string(L.Width) + " x " + std::to_string(L.Height) +
                  " picture.");
}

// The share of what strips give that counts: strips may point at the same bytes, and thousands of
// them at one small packed block would fill a huge picture from a few bytes. Together they count
// at most as much as the file holds of what they read.
double CountedShare(const std::vector<TStrip>& Strips, int64_t FileBytes) {
  int64_t Sum = 0;  // below 2^31 a strip, and strips are fewer than 2^32
  for (const TStrip& S : Strips) Sum += S.Count;
  return Sum > FileBytes ? double(FileBytes) / double(Sum) : 1;
}

// Strips whose data cannot fill them leave white rows, as a cut file always has. A large picture
// must bring the data for its rows, though: otherwise a file of a few hundred bytes would make a
// white picture of a gigabyte.
// The bitmap counts too: rows of a few bits a pixel may become 24-bit pixels.
void CheckStripsCanFill(const TLayout& L, const std::vector<TStrip>& Strips, int64_t BitmapBytes, int64_t FileBytes) {
  const int64_t Needed = int64_t(L.Height) * L.BytesPerRow;
  if (Needed <= kUnfilledPictureBytes && BitmapBytes <= kUnfilledPictureBytes) return;
  int64_t Most = 0;
  for (const TStrip& S : Strips) Most += S.Most;  // not the buffer: one row may be larger than the data
  if (double(Most) * CountedShare(Strips, FileBytes) < double(Needed)) CannotFill(L);
}

// LZW's bound is loose: 64 KiB of codes may claim 238 MB. Data of a large picture that packs its
// rows more than 16 to 1 is therefore measured before anything of the picture's size is
// allocated: its strings must give at least a sixteenth of the rows, so that the picture is never
// more than 16 times what its data really holds (a cut file still loads with white rows). The
// strip buffers measured shrink to what their data gives.
void MeasureLzwStrips(TStream& Stream, const TLayout& L, std::vector<TStrip>& Strips, int64_t BitmapBytes,
                      int64_t FileBytes, TTIFFLZW& Lzw) {
  const int64_t Needed = int64_t(L.Height) * L.BytesPerRow;
  if (Needed <= kUnfilledPictureBytes && BitmapBytes <= kUnfilledPictureBytes) return;
  int64_t Packed = 0;
  for (const TStrip& S : Strips) Packed += S.Count;
  const double Share = CountedShare(Strips, FileBytes);
  if (double(Packed) * Share >= double(Needed / 16)) return;
  // Strips sharing bytes are measured up to four times the file's size of data.
  int64_t Gives = 0, Read = 0;
  std::vector<uint8_t> Data;
  for (TStrip& S : Strips) {
    if (S.Size == 0) continue;
    if ((Read += S.Count) > 4 * FileBytes) break;
    Data.resize(size_t(S.Count));
    Stream.SetPosition(S.Offset);
    Stream.ReadBuffer(Data.data(), S.Count);
    const int64_t Bytes = int64_t(Lzw.CountOutput(Data, size_t(S.Size)));
    S.Size = std::min(S.Size, (Bytes + L.BytesPerRow - 1) / L.BytesPerRow * L.BytesPerRow);
    Gives += Bytes;
    if (double(Gives) * Share >= double(Needed / 16)) return;
  }
  CannotFill(L);
}

}  // namespace

TTIFFGraphic::TTIFFGraphic() { SetPixelFormat(pf24bit); }

void TTIFFGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  SetPixelFormat(pf24bit);
  // What this reader does not cover (other compressions, tiles, planes, depths, ...) libtiff reads.
  if (LoadTIFFThroughLibrary(Stream, *this)) return;

  // Header and directory.
  const int64_t Base = Stream.Position();
  const TLayout L = ReadLayout(Stream, Base);
  const TRows Rows = ChooseRows(L);

  // Checks, before the picture is allocated.
  SetPixelFormat(Rows.Format);
  if (Rows.Palette) SetPalette(MakePalette(L));
  if (L.Width == 0 || L.Height == 0) InvalidTIFF();
  // Pixels of no bits (the product of the sample sizes is kept 8 bits wide) would read nothing
  // and leave a blank picture of any size.
  if (L.BitsPerPixel == 0) throw Exception("TIFF: pixels of 0 bits cannot be read");
  // The strip buffer holds up to Height rows of BytesPerRow, so it is bounded like the bitmap.
  CheckPictureSize(L.Width, L.Height, std::max<int>(L.BitsPerPixel, PixelFormatBits(Rows.Format)));
  std::unique_ptr<TTIFFLZW> Lzw;
  std::unique_ptr<TPackbitsRLE> PackBits;
  if (L.Compression == compLZW) Lzw = std::make_unique<TTIFFLZW>();
  else if (L.Compression == compPackBits) PackBits = std::make_unique<TPackbitsRLE>();
  else if (L.Compression != compNone) throw Exception("TIFF: Unknown compression scheme");
  std::vector<TStrip> Strips = PlanStrips(L, Base, Stream.Size());
  const int64_t BitmapBytes = kw::BytesPerScanLine(L.Width, PixelFormatBits(Rows.Format)) * L.Height;
  CheckStripsCanFill(L, Strips, BitmapBytes, Stream.Size() - Base);
  if (Lzw) MeasureLzwStrips(Stream, L, Strips, BitmapBytes, Stream.Size() - Base, *Lzw);
  SetSize(int(L.Width), int(L.Height));
  // CMYK goes through the file's own profile where it has one; the pixels are sRGB afterwards.
  const bool PlainCmyk = Rows.Converter == CmykRowToBgr && L.SamplesPerPixel == 4;
  const TCmykProfile Cmyk(PlainCmyk ? std::span<const uint8_t>(L.IccProfile) : std::span<const uint8_t>(), int(L.Bits));
  if (!Cmyk.Usable()) Metadata().IccProfile = L.IccProfile;

  // Pixels. Differencing runs over width - 1 pixels after the first, but never beyond the
  // row's bytes; a conversion never beyond the source row or the bitmap row.
  const int64_t WholePixels = L.BytesPerRow / Rows.UndoBytesPerPixel;
  const uint32_t UndoCount = WholePixels > 0 ? uint32_t(std::min<int64_t>(L.Width, WholePixels) - 1) : 0;
  const int64_t Stride = BytesPerScanLine();
  int64_t ConvertCount = 0;
  if (Rows.Converter && Rows.InBytesPerSample)
    ConvertCount = std::min({int64_t(L.Width) * L.SamplesPerPixel, L.BytesPerRow / Rows.InBytesPerSample,
                             Stride / Rows.OutBytesPerPixel * Rows.SamplesPerPixel});
  const size_t CopyBytes = size_t(std::min(L.BytesPerRow, Stride));
  // 16-bit RGB with differencing over whole rows, the usual case, goes through both in one pass.
  const bool DifferencedRgb16 = Rows.Undo16Samples == 3 && Rows.Converter == RgbRowToBgr && L.Bits == 16 &&
                                ConvertCount == 3 * (int64_t(UndoCount) + 1);

  std::vector<uint8_t> Strip, Packed;
  for (const TStrip& S : Strips) {
    if (S.Size == 0) continue;  // nothing of this strip can be there: its rows stay white
    Strip.resize(size_t(S.Size));
    int64_t Produced;
    Stream.SetPosition(S.Offset);
    if (Lzw || PackBits) {
      Packed.resize(size_t(S.Count));
      Stream.ReadBuffer(Packed.data(), S.Count);
      const uint8_t* Source = Packed.data();
      if (Lzw) {
        Lzw->Decode(Source, Strip.data(), int32_t(S.Count), int32_t(S.Size));
        Produced = Lzw->OutputCount();
      } else {
        PackBits->Decode(Source, Strip.data(), int32_t(S.Count), int32_t(S.Size));
        Produced = PackBits->OutputCount();
      }
    } else {
      Produced = Stream.Read(Strip.data(), S.Size);
    }
    if (L.BigEndian && L.Bits == 16) FlipOrder16(Strip.data(), size_t(Produced / 2));
    // Rows the strip data does not reach stay white; a row it reaches in part is completed
    // with zeros.
    std::fill(Strip.begin() + Produced, Strip.end(), 0);
    for (uint32_t r = 0; r < S.Rows && int64_t(r) * L.BytesPerRow < Produced; ++r) {
      uint8_t* Source = Strip.data() + int64_t(r) * L.BytesPerRow;
      uint8_t* Dest = ScanLine(int(S.FirstRow + r));
      if (DifferencedRgb16) {
        UndoDifferencing16RgbToBgr(Source, Dest, UndoCount + 1);
        continue;
      }
      if (Rows.Undo) Rows.Undo(Source, UndoCount);
      else if (Rows.Undo16Samples) UndoDifferencing16(Source, UndoCount, Rows.Undo16Samples);
      if (!Rows.Converter) std::memcpy(Dest, Source, CopyBytes);
      else if (ConvertCount > 0 && Cmyk.Usable()) Cmyk.RowToBgr(Source, Dest, uint32_t(ConvertCount / 4));
      else if (ConvertCount > 0) Rows.Converter(Source, Dest, uint8_t(L.Bits), uint32_t(ConvertCount));
    }
  }
}

}  // namespace kw
