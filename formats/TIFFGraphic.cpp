// TIFF reader. Layout:
//   header      byte order ("MM" big-endian, anything else little-endian), version 42, offset of
//               the first image directory; every offset counts from the header's position
//   directory   16-bit entry count, then 12-byte entries sorted by tag: tag, type, count and
//               either the values themselves (when they fit in 4 bytes) or their offset
//   strips      rows of interleaved samples, uncompressed, LZW or PackBits
// Only the first directory is read. Samples are always taken pixel by pixel; planar layout,
// orientation and fill order are not looked at.
#include "formats/TIFFGraphic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/PackbitsRLE.h"
#include "codecs/SampleConverters.h"
#include "codecs/TIFFLZW.h"
#include "formats/TIFFLibReader.h"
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
};

// Width in bytes of the field types the reader uses (0: a type it does not use).
uint32_t TypeWidth(uint16_t Type) {
  switch (Type) {
    case 1: return 1;          // BYTE
    case 3: case 8: return 2;  // SHORT, SSHORT
    case 4: case 9: return 4;  // LONG, SLONG
    default: return 0;
  }
}

struct TEntry {
  uint16_t Tag, Type;
  uint32_t Count;
  uint8_t Value[4];  // as stored in the file
};

// The first image directory, with field lookup by bisection (the entries are sorted by tag).
class TDirectory {
public:
  TDirectory(TStream& Stream, int64_t Base, bool BigEndian) : FStream(Stream), FBase(Base), FBigEndian(BigEndian) {}

  uint16_t U16(const uint8_t* P) const { return FBigEndian ? uint16_t(P[0] << 8 | P[1]) : uint16_t(P[1] << 8 | P[0]); }
  uint32_t U32(const uint8_t* P) const {
    return FBigEndian ? uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]
                      : uint32_t(P[3]) << 24 | uint32_t(P[2]) << 16 | uint32_t(P[1]) << 8 | P[0];
  }
  uint32_t Value(const uint8_t* P, uint16_t Type) const {
    switch (TypeWidth(Type)) {
      case 1: return P[0];
      case 2: return U16(P);
      default: return U32(P);
    }
  }

  void Read(uint32_t Offset) {
    FStream.SetPosition(FBase + Offset);
    uint8_t CountBytes[2];
    FStream.ReadBuffer(CountBytes, 2);
    // ReadBytes checks that the entries are there before it allocates.
    std::vector<uint8_t> Raw = FStream.ReadBytes(int64_t(U16(CountBytes)) * 12);
    FEntries.resize(Raw.size() / 12);
    for (size_t i = 0; i < FEntries.size(); ++i) {
      const uint8_t* P = &Raw[i * 12];
      FEntries[i] = {U16(P), U16(P + 2), U32(P + 4), {P[8], P[9], P[10], P[11]}};
    }
  }

  const TEntry* Locate(uint16_t Tag) const {
    size_t Lo = 0, Hi = FEntries.size();
    while (Lo < Hi) {
      size_t Mid = (Lo + Hi) / 2;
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
    if (E->Count != 1) return U32(E->Value);
    return TypeWidth(E->Type) ? Value(E->Value, E->Type) : Default;
  }

  uint32_t FieldCount(uint16_t Tag, uint32_t Default) const {
    const TEntry* E = Locate(Tag);
    return E ? E->Count : Default;
  }

  // All values of a field (empty when it is absent or of a type the reader does not use).
  std::vector<uint32_t> FieldValues(uint16_t Tag) const {
    const TEntry* E = Locate(Tag);
    if (!E) return {};
    uint32_t Width = TypeWidth(E->Type);
    if (!Width) return {};
    int64_t Bytes = int64_t(E->Count) * Width;
    std::vector<uint8_t> Stored;
    const uint8_t* P = E->Value;
    if (Bytes > 4) {
      FStream.SetPosition(FBase + U32(E->Value));
      Stored = FStream.ReadBytes(Bytes);  // refuses counts the stream cannot hold
      P = Stored.data();
    }
    std::vector<uint32_t> Values(E->Count);
    for (uint32_t i = 0; i < E->Count; ++i) Values[i] = Value(P + size_t(i) * Width, E->Type);
    return Values;
  }

private:
  TStream& FStream;
  int64_t FBase;
  bool FBigEndian;
  std::vector<TEntry> FEntries;
};

// How one decoded row becomes a bitmap row: copied, or through a converter whose sample and
// pixel sizes bound the count so that it stays inside the source row and the bitmap row.
struct TRowHandling {
  RowConverter Converter = nullptr;
  uint32_t SamplesPerPixel = 1;  // of the converter's output pixel
  uint32_t InBytesPerSample = 1;  // 0: the converter writes nothing at this depth
  uint32_t OutBytesPerPixel = 1;
};

TRowHandling ConverterFor(RowConverter Converter, uint32_t BitsPerSample) {
  uint32_t Bytes = BitsPerSample == 8 ? 1 : BitsPerSample == 16 ? 2 : 0;
  if (Converter == NarrowSamples16To8) return {Converter, 1, 2, 1};
  if (Converter == LabRowToBgr) return {Converter, 3, 1, 3};
  if (Converter == RgbRowToBgr) return {Converter, 3, Bytes, 3};
  if (Converter == RgbaRowToBgra) return {Converter, 4, Bytes, 4};
  return {Converter, 4, Bytes, 3};  // CmykRowToBgr
}

// The palette of a one-colour-sample picture.
TPalette MakePalette(uint8_t BitsPerPixel, uint32_t Photometric, const std::array<uint16_t, 768>& ColorMap) {
  const int E = BitsPerPixel == 1 ? 2 : BitsPerPixel == 4 ? 16 : 256;
  const int Step = E == 2 ? 255 : E == 16 ? 17 : 1;
  TPalette P(static_cast<size_t>(E));
  for (int i = 0; i < E; ++i) {
    if (Photometric == 3) {
      P[i] = {uint8_t(ColorMap[i] >> 8), uint8_t(ColorMap[E + i] >> 8), uint8_t(ColorMap[2 * E + i] >> 8), 0};
    } else {
      // White is zero for photometric 0; every other value gets the ramp of black is zero.
      uint8_t Grey = uint8_t((Photometric == 0 ? E - 1 - i : i) * Step);
      P[i] = {Grey, Grey, Grey, 0};
    }
  }
  return P;
}

}  // namespace

TTIFFGraphic::TTIFFGraphic() { SetPixelFormat(pf24bit); }

void TTIFFGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  SetPixelFormat(pf24bit);
  // What this reader does not cover (other compressions, tiles, planes, depths, ...) libtiff reads.
  if (LoadTIFFThroughLibrary(Stream, *this)) return;

  const int64_t Base = Stream.Position();
  uint8_t Header[8];
  Stream.ReadBuffer(Header, 8);
  const bool BigEndian = Header[0] == 'M' && Header[1] == 'M';
  TDirectory Dir(Stream, Base, BigEndian);
  if (Dir.U16(Header + 2) != 42) InvalidTIFF();
  Dir.Read(Dir.U32(Header + 4));

  const uint32_t Width = Dir.FieldValue(tagImageWidth, 0);
  const uint32_t Height = Dir.FieldValue(tagImageLength, 0);
  std::vector<uint32_t> BitsPerSample = Dir.FieldValues(tagBitsPerSample);
  if (BitsPerSample.empty()) BitsPerSample = {1};
  const uint32_t Bits = BitsPerSample[0];
  const uint32_t Compression = Dir.FieldValue(tagCompression, 1);
  const uint32_t Photometric = Dir.FieldValue(tagPhotometric, 0) & 0xFF;
  std::vector<uint32_t> StripOffsets =
      Dir.Locate(tagStripOffsets) ? Dir.FieldValues(tagStripOffsets) : std::vector<uint32_t>{0};
  const uint32_t SamplesPerPixel = Dir.FieldValue(tagSamplesPerPixel, 1) & 0xFF;
  std::vector<uint32_t> RowsPerStrip = Dir.FieldValues(tagRowsPerStrip);
  if (RowsPerStrip.empty()) RowsPerStrip = {Height};
  const std::vector<uint32_t> StripByteCounts = Dir.FieldValues(tagStripByteCounts);
  const bool Differencing = Dir.FieldValue(tagPredictor, 0) == 2;
  const int64_t ColourSamples = int64_t(SamplesPerPixel) - Dir.FieldCount(tagExtraSamples, 0);
  const uint8_t BitsPerPixel = uint8_t(Bits * SamplesPerPixel);
  const int64_t BytesPerRow = (int64_t(Width) * BitsPerPixel + 7) / 8;

  // Pixel format and row handling.
  RowConverter Converter = nullptr;
  if (ColourSamples == 1) {
    if (Bits == 1) SetPixelFormat(pf1bit);
    else if (Bits == 4) SetPixelFormat(pf4bit);
    else if (Bits == 8) SetPixelFormat(pf8bit);
    else if (Bits == 16) SetPixelFormat(pf8bit), Converter = NarrowSamples16To8;
    std::array<uint16_t, 768> ColorMap{};
    if (Photometric == 3) {
      Stream.SetPosition(Base + Dir.FieldValue(tagColorMap, 0));
      size_t Values = BitsPerPixel >= 8 ? 768 : size_t(3) << BitsPerPixel;
      Stream.ReadBuffer(ColorMap.data(), int64_t(Values) * 2);
      for (size_t i = 0; i < Values; ++i) {
        const auto* P = reinterpret_cast<const uint8_t*>(&ColorMap[i]);
        ColorMap[i] = BigEndian ? uint16_t(P[0] << 8 | P[1]) : uint16_t(P[1] << 8 | P[0]);
      }
    }
    // The palette only means something to a bitmap with palette indices.
    if (PixelFormat() != pf24bit) SetPalette(MakePalette(BitsPerPixel, Photometric, ColorMap));
  } else if (ColourSamples == 3) {
    if (Photometric == 2 && SamplesPerPixel > 3) SetPixelFormat(pf32bit), Converter = RgbaRowToBgra;
    else if (Photometric == 2) SetPixelFormat(pf24bit), Converter = RgbRowToBgr;
    else if (Photometric == 6) SetPixelFormat(pf24bit);
    else if (Photometric == 8) SetPixelFormat(pf24bit), Converter = LabRowToBgr;
  } else if (ColourSamples == 4) {
    if (Photometric == 2) SetPixelFormat(pf32bit), Converter = RgbaRowToBgra;
    else if (Photometric == 5) SetPixelFormat(pf24bit), Converter = CmykRowToBgr;
  } else {
    SetPixelFormat(pfDevice);
  }

  if (Width == 0 || Height == 0) InvalidTIFF();
  // The strip buffer holds up to Height rows of BytesPerRow, so it is bounded like the bitmap.
  CheckPictureSize(Width, Height, std::max<int>(BitsPerPixel, PixelFormatBits(PixelFormat())));
  SetSize(int(Width), int(Height));

  void (*Undo)(uint8_t*, uint32_t) = nullptr;
  uint32_t BytesPerPixel = 1;
  if (Differencing) {
    if (SamplesPerPixel == 3) Undo = UndoDifferencing3, BytesPerPixel = 3;
    else if (SamplesPerPixel == 4) Undo = UndoDifferencing4, BytesPerPixel = 4;
    else Undo = UndoDifferencing1;
  }
  // Differencing runs over width - 1 pixels after the first, but never beyond the row's bytes.
  const int64_t WholePixels = BytesPerRow / BytesPerPixel;
  const uint32_t UndoCount = WholePixels > 0 ? uint32_t(std::min<int64_t>(Width, WholePixels) - 1) : 0;

  std::unique_ptr<TTIFFLZW> Lzw;
  std::unique_ptr<TPackbitsRLE> PackBits;
  if (Compression == 5) Lzw = std::make_unique<TTIFFLZW>();
  else if (Compression == 32773) PackBits = std::make_unique<TPackbitsRLE>();
  else if (Compression != 1) throw Exception("TIFF: Unknown compression scheme");

  const TRowHandling Handling = Converter ? ConverterFor(Converter, Bits) : TRowHandling{};
  const int64_t Stride = BytesPerScanLine();
  int64_t ConvertCount = 0;
  if (Converter && Handling.InBytesPerSample)
    ConvertCount = std::min({int64_t(Width) * SamplesPerPixel, BytesPerRow / Handling.InBytesPerSample,
                             Stride / Handling.OutBytesPerPixel * Handling.SamplesPerPixel});
  const size_t CopyBytes = size_t(std::min(BytesPerRow, Stride));

  if (BytesPerRow == 0) return;  // nothing to read: the picture stays white
  const int64_t StreamSize = Stream.Size();
  std::vector<uint8_t> Strip, Packed;
  uint32_t Row = 0;
  for (size_t s = 0; s < StripOffsets.size() && Row < Height; ++s) {
    // A single strip holds the whole picture whatever RowsPerStrip says.
    uint32_t Rows = StripOffsets.size() == 1 ? Height : RowsPerStrip[std::min(s, RowsPerStrip.size() - 1)];
    Rows = std::min(Rows, Height - Row);
    const int64_t Offset = Base + StripOffsets[s];
    const int64_t Available = std::max<int64_t>(0, StreamSize - Offset);
    // Byte counts beyond the end of the file deliver what is there.
    const int64_t Count =
        std::min<int64_t>({s < StripByteCounts.size() ? StripByteCounts[s] : 0, Available, INT32_MAX});
    // The strip buffer need not be larger than the data can fill (an LZW code gives at most
    // 4096 bytes, a PackBits byte at most 128), in whole rows: a small file cannot make us
    // allocate a large strip.
    const int64_t MostBytes = Lzw ? Count * 4096 : PackBits ? Count * 128 : Available;
    const int64_t StripSize =
        std::min(int64_t(Rows) * BytesPerRow, (MostBytes + BytesPerRow - 1) / BytesPerRow * BytesPerRow);
    if (StripSize == 0) {  // nothing of this strip can be there: its rows stay white
      Row += Rows;
      continue;
    }
    Strip.resize(size_t(StripSize));
    int64_t Produced;
    Stream.SetPosition(Offset);
    if (Lzw || PackBits) {
      Packed.resize(size_t(Count));
      Stream.ReadBuffer(Packed.data(), Count);
      const uint8_t* Source = Packed.data();
      if (Lzw) {
        Lzw->Decode(Source, Strip.data(), int32_t(Count), int32_t(StripSize));
        Produced = Lzw->OutputCount();
      } else {
        PackBits->Decode(Source, Strip.data(), int32_t(Count), int32_t(StripSize));
        Produced = PackBits->OutputCount();
      }
    } else {
      Produced = Stream.Read(Strip.data(), StripSize);
    }
    if (BigEndian && Bits == 16) FlipOrder16(Strip.data(), size_t(Produced / 2));
    // Rows the strip data does not reach stay white; a row it reaches in part is completed
    // with zeros.
    std::fill(Strip.begin() + Produced, Strip.end(), 0);
    for (uint32_t r = 0; r < Rows && int64_t(r) * BytesPerRow < Produced; ++r) {
      uint8_t* Source = Strip.data() + int64_t(r) * BytesPerRow;
      if (Undo) Undo(Source, UndoCount);
      if (Converter) {
        if (ConvertCount > 0) Converter(Source, ScanLine(int(Row + r)), uint8_t(Bits), uint32_t(ConvertCount));
      } else {
        std::memcpy(ScanLine(int(Row + r)), Source, CopyBytes);
      }
    }
    Row += Rows;
  }
}

}  // namespace kw
