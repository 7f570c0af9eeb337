// Photoshop reader: only the merged image is read. Layout (numbers big-endian):
//   header            "8BPS", version, 6 reserved bytes, channels, height, width, depth (bits
//                     per channel sample), colour mode
//   colour mode data  length + data (indexed: 256 red, 256 green, 256 blue bytes)
//   image resources   length + data: resource 1057 says whether the merged image was stored,
//                     1039 holds the ICC colour profile; the rest is skipped
//   layers and masks  length + data, skipped
//   image data        compression (0 raw, 1 PackBits; 2 and 3, ZIP, are refused); with PackBits
//                     first the packed length of every row, channel by channel; then the channel
//                     planes, each height rows of width samples (1-bit rows padded to whole bytes)
// Channels beyond those of the colour mode (alpha, spot colours) are not used.
//
// Loading reads everything before the planes into a plain header (ReadHeader), checks the size,
// then decodes the planes into the bitmap (DecodeOneChannel, DecodePlanes).
#include "formats/PSDGraphic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/PackbitsRLE.h"
#include "codecs/SampleConverters.h"
#include "platform/ByteReader.h"
#include "platform/CmykProfile.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TPSDGraphic, TBitmap)

namespace {

enum : uint16_t {
  modeBitmap = 0, modeGrayscale = 1, modeIndexed = 2, modeRGB = 3, modeCMYK = 4, modeMultichannel = 7,
  modeDuotone = 8, modeLab = 9
};

[[noreturn]] void InvalidPSD() { throw Exception("Not a valid psd file."); }

uint32_t ReadU32(TStream& Stream) { return TByteReader(Stream.ReadBytes(4)).U32BE(); }

// Skips a section, which must lie inside the stream.
void Skip(TStream& Stream, int64_t Count) {
  if (Count > Stream.Remaining()) throw EReadError(kStreamReadError);
  Stream.Seek(Count, TSeekOrigin::soCurrent);
}

// The colour model the pixels are converted as. A multichannel document (ink channels, stored
// like CMYK with 255 for no ink) shows its first three channels as red, green and blue, which is
// what those inks leave of white; with fewer channels the first one as grey.
uint16_t ModelOf(uint16_t Mode, uint16_t Channels) {
  if (Mode != modeMultichannel) return Mode;
  return Channels >= 3 ? modeRGB : modeGrayscale;
}

// The colour channels a model needs (0: the mode gives no pixels).
int ChannelsNeeded(uint16_t Model) {
  switch (Model) {
    case modeBitmap: case modeGrayscale: case modeIndexed: case modeDuotone: return 1;
    case modeRGB: case modeLab: return 3;
    case modeCMYK: return 4;
    default: return 0;
  }
}

// Bitmaps have 1-bit samples; 32-bit (floating point) samples come only in grey and RGB.
bool DepthFits(uint16_t Model, uint16_t Depth) {
  if (Model == modeBitmap) return Depth == 1;
  if (Depth == 32) return Model == modeGrayscale || Model == modeRGB;
  return Depth == 8 || Depth == 16;
}

// Everything before the channel planes.
struct THeader {
  uint16_t Channels = 0, Depth = 0, Mode = 0;
  uint16_t Model = 0;  // the colour model the pixels are converted as
  uint32_t Width = 0, Height = 0;
  int Needed = 0;  // colour channels of the mode
  std::array<uint8_t, 768> ColorTable{};  // 256 red, 256 green, 256 blue values
  bool MergedStored = true;  // false: the file was saved without its merged image
  std::vector<uint8_t> IccProfile;  // the document's colour profile, if it has one
  bool PackBits = false;
  std::vector<uint32_t> RowByteCounts;  // with PackBits: Channels x Height packed row lengths
};

TPixelFormat FormatOf(uint16_t Mode) {
  switch (Mode) {
    case modeBitmap: return pf1bit;
    case modeGrayscale: case modeIndexed: case modeDuotone: return pf8bit;
    default: return pf24bit;
  }
}

THeader ReadHeader(TStream& Stream) {
  const std::vector<uint8_t> Bytes = Stream.ReadBytes(26);
  TByteReader R(Bytes);
  if (std::memcmp(R.Take(4), "8BPS", 4) != 0) InvalidPSD();
  R.Skip(8);  // version and reserved bytes
  THeader H;
  H.Channels = R.U16BE();
  H.Height = R.U32BE(), H.Width = R.U32BE();
  H.Depth = R.U16BE(), H.Mode = R.U16BE();
  H.Model = ModelOf(H.Mode, H.Channels);
  H.Needed = ChannelsNeeded(H.Model);
  // Modes without pixels we can show would give a blank picture, reported as converted.
  if (!H.Needed) throw Exception("PSD: colour mode " + std::to_string(H.Mode) + " is not supported.");
  if (H.Channels < H.Needed) InvalidPSD();
  if (!DepthFits(H.Model, H.Depth))
    throw Exception("PSD: " + std::to_string(H.Depth) + "-bit channels are not supported in colour mode " +
                    std::to_string(H.Mode) + ".");

  const uint32_t ColourDataLength = ReadU32(Stream);
  if (H.Mode == modeIndexed) {
    const uint32_t Table = std::min<uint32_t>(ColourDataLength, 768);
    Stream.ReadBuffer(H.ColorTable.data(), Table);
    Skip(Stream, ColourDataLength - Table);
  } else {
    Skip(Stream, ColourDataLength);
  }
  return H;
}

// The image resources that are used: whether the version information (resource 1057: version,
// then a flag byte) says that the merged image was stored (documents saved without it hold a
// blank one), and the ICC profile (1039). Resources are "8BIM", a 16-bit id, a name (a length
// byte and the characters, padded to an even size), a 32-bit data size and the data (padded to
// an even size). A damaged section says nothing more from where it is damaged.
void ReadResources(const std::vector<uint8_t>& Resources, THeader& H) {
  TByteReader R(Resources);
  try {
    while (!R.AtEnd()) {
      if (std::memcmp(R.Take(4), "8BIM", 4) != 0) break;
      const uint16_t Id = R.U16BE();
      const uint8_t NameLength = R.U8();
      R.Skip(NameLength + (NameLength % 2 == 0 ? 1 : 0));
      const uint32_t Size = R.U32BE();
      TByteReader Data = R.Sub(Size);
      if (Id == 1057 && Size >= 5) {
        Data.Skip(4);
        H.MergedStored = Data.U8() != 0;
      } else if (Id == 1039) {
        const uint8_t* Profile = Data.Take(Size);
        H.IccProfile.assign(Profile, Profile + Size);
      }
      if (Size % 2 && !R.AtEnd()) R.Skip(1);
    }
  } catch (const EReadError&) {
  }
}

// The sections after the colour data, up to the planes.
void ReadImageDataStart(TStream& Stream, THeader& H) {
  ReadResources(Stream.ReadBytes(ReadU32(Stream)), H);
  Skip(Stream, ReadU32(Stream));  // layer and mask information
  const uint16_t Compression = TByteReader(Stream.ReadBytes(2)).U16BE();
  // Raw data read from packed planes would be garbage reported as converted.
  if (Compression == 2 || Compression == 3) throw Exception("PSD: ZIP-compressed image data is not supported.");
  if (Compression > 3) throw Exception("PSD: compression " + std::to_string(Compression) + " is not supported.");
  H.PackBits = Compression == 1;
  if (H.PackBits) {
    const std::vector<uint8_t> Raw = Stream.ReadBytes(int64_t(H.Channels) * H.Height * 2);
    TByteReader R(Raw);
    H.RowByteCounts.resize(Raw.size() / 2);
    for (uint32_t& Count : H.RowByteCounts) Count = R.U16BE();
  }
}

// Bytes of the planes that are used.
int64_t PixelBytes(const THeader& H) {
  if (H.Needed == 1) return (int64_t(H.Width) * H.Depth + 7) / 8 * H.Height;
  return int64_t(H.Needed) * H.Width * (H.Depth / 8) * H.Height;
}

// Refuses image data that cannot fill the planes that are used before anything is allocated for
// them: a file of a few bytes cannot make a picture of a gigabyte. Raw data must be there whole
// (one channel's rows, or every channel's plane), and so must the packed rows the counts promise.
void CheckDataCanFill(const THeader& H, TStream& Stream) {
  if (!H.PackBits) {
    const int64_t Raw = H.Needed == 1 ? PixelBytes(H) : int64_t(H.Channels) * H.Width * (H.Depth / 8) * H.Height;
    if (Raw > Stream.Remaining()) throw EReadError(kStreamReadError);
    return;
  }
  const auto End = H.Needed == 1 ? H.RowByteCounts.begin() + H.Height : H.RowByteCounts.end();
  const int64_t Total = std::accumulate(H.RowByteCounts.begin(), End, int64_t(0));
  if (Total > Stream.Remaining()) throw EReadError(kStreamReadError);
  if (MostPackbitsOutput(Total) < PixelBytes(H))
    throw Exception("PSD: the packed image data cannot fill a " + std::to_string(H.Width) + " x " +
                    std::to_string(H.Height) + " picture.");
}

TPalette MakePsdPalette(const THeader& H) {
  const int E = H.Depth == 1 ? 2 : H.Depth == 4 ? 16 : 256;
  TPalette P(static_cast<size_t>(E));
  for (int i = 0; i < E; ++i) {
    if (H.Depth == 1) P[i] = i == 0 ? TPaletteEntry{255, 255, 255, 0} : TPaletteEntry{0, 0, 0, 0};
    else if (H.Model == modeGrayscale || H.Model == modeDuotone) P[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    else P[i] = {H.ColorTable[i], H.ColorTable[256 + i], H.ColorTable[512 + i], 0};
  }
  return P;
}

// 32-bit samples are floating point numbers in linear light: Count of them from Source to
// sRGB-encoded bytes, Step bytes apart in Dest.
void FloatsToSrgb(const uint8_t* Source, uint8_t* Dest, size_t Count, size_t Step, const TLinearToSrgb& Srgb) {
  TByteReader R(Source, 4 * Count);
  for (size_t i = 0; i < Count; ++i) Dest[i * Step] = Srgb(R.F32BE());
}

// One channel: each row is unpacked or read raw, then put into the bitmap row: copied, or
// narrowed from 16 bits, or encoded from linear 32-bit floats.
void DecodeOneChannel(TStream& Stream, const THeader& H, TBitmap& Bitmap) {
  const int64_t RowBytes = (int64_t(H.Width) * H.Depth + 7) / 8;
  const int64_t Stride = Bitmap.BytesPerScanLine();
  const size_t Samples = std::min<size_t>(H.Width, size_t(Stride));
  std::vector<uint8_t> Raw(static_cast<size_t>(RowBytes));
  std::optional<TLinearToSrgb> Srgb;
  if (H.Depth == 32) Srgb.emplace();
  auto PutRow = [&](uint32_t r) {
    uint8_t* Dest = Bitmap.ScanLine(int(r));
    if (H.Depth == 16) NarrowSamples16(Raw.data(), Dest, Samples, true);
    else if (H.Depth == 32) FloatsToSrgb(Raw.data(), Dest, Samples, 1, *Srgb);
    else std::memcpy(Dest, Raw.data(), size_t(std::min(RowBytes, Stride)));
  };
  if (H.PackBits) {
    const int64_t Total = std::accumulate(H.RowByteCounts.begin(), H.RowByteCounts.begin() + H.Height, int64_t(0));
    const std::vector<uint8_t> Packed = Stream.ReadBytes(Total);
    TPackbitsRLE Decoder;
    const uint8_t* Source = Packed.data();
    for (uint32_t r = 0; r < H.Height; ++r) {
      const uint8_t* RowSource = Source;
      // A row that unpacks short keeps zeros (1 and 8 bits: the bitmap's bytes) in the rest.
      if (H.Depth <= 8) std::memcpy(Raw.data(), Bitmap.ScanLine(int(r)), size_t(std::min(RowBytes, Stride)));
      else std::fill(Raw.begin(), Raw.end(), 0);
      Decoder.Decode(RowSource, Raw.data(), int32_t(H.RowByteCounts[r]), int32_t(RowBytes));
      PutRow(r);
      Source += H.RowByteCounts[r];
    }
    return;
  }
  for (uint32_t r = 0; r < H.Height; ++r) {
    Stream.ReadBuffer(Raw.data(), RowBytes);
    PutRow(r);
  }
}

// One row of CMYK planes through the document's profile: the samples (of SampleBytes each)
// interleaved into Inks, then converted.
void CmykPlanesThroughProfile(const uint8_t* const P[4], size_t Width, size_t SampleBytes, const TCmykProfile& Cmyk,
                              std::vector<uint8_t>& Inks, uint8_t* Dest) {
  for (size_t x = 0; x < Width; ++x)
    for (size_t c = 0; c < 4; ++c) std::memcpy(&Inks[(x * 4 + c) * SampleBytes], P[c] + x * SampleBytes, SampleBytes);
  Cmyk.RowToBgr(Inks.data(), Dest, uint32_t(Width));
}

// Several channels: the planes the model needs, held whole, then converted row by row.
void DecodePlanes(TStream& Stream, const THeader& H, const TCmykProfile& Cmyk, TBitmap& Bitmap) {
  const int64_t BytesPerSample = H.Depth / 8;
  const int64_t PlaneSize = int64_t(H.Width) * BytesPerSample * H.Height;
  std::vector<uint8_t> Planes(size_t(H.Needed * PlaneSize));
  if (H.PackBits) {
    const int64_t Total = std::accumulate(H.RowByteCounts.begin(), H.RowByteCounts.end(), int64_t(0));
    const std::vector<uint8_t> Packed = Stream.ReadBytes(Total);
    const uint8_t* Source = Packed.data();
    // Unpacking stops after the planes that are used; the bytes before them are the same.
    TPackbitsRLE Decoder;
    Decoder.Decode(Source, Planes.data(), int32_t(std::min<int64_t>(Total, INT32_MAX)), int32_t(Planes.size()));
  } else {
    Stream.ReadBuffer(Planes.data(), int64_t(Planes.size()));
  }
  if (H.Depth == 32) {  // RGB in linear light
    const TLinearToSrgb Srgb;
    const size_t RowBytes = size_t(H.Width) * 4;
    for (uint32_t r = 0; r < H.Height; ++r) {
      uint8_t* Dest = Bitmap.ScanLine(int(r));
      for (int c = 0; c < 3; ++c) FloatsToSrgb(Planes.data() + c * PlaneSize + r * RowBytes, Dest + 2 - c, H.Width, 3, Srgb);
    }
    return;
  }
  uint8_t Bits = uint8_t(H.Depth);
  int64_t SampleBytes = BytesPerSample;
  int64_t Plane = PlaneSize;
  if (H.Depth == 16) {
    if (H.Model == modeLab) {
      // L*a*b* is converted from 8-bit samples: narrow every plane to its high bytes first.
      const int64_t Samples = int64_t(H.Width) * H.Height;
      for (int c = 0; c < H.Needed; ++c)
        NarrowSamples16(Planes.data() + c * PlaneSize, Planes.data() + c * Samples, size_t(Samples), true);
      Bits = 8, SampleBytes = 1, Plane = Samples;
    } else {
      FlipOrder16(Planes.data(), Planes.size() / 2);
    }
  }
  if (H.Model == modeCMYK) {
    // The file stores 255 for no ink, the converter expects 0.
    for (int64_t i = 0; i < 4 * Plane; ++i) Planes[size_t(i)] = uint8_t(255 - Planes[size_t(i)]);
  } else if (H.Model == modeLab) {
    for (int64_t i = Plane; i < 3 * Plane; ++i) Planes[size_t(i)] = uint8_t(Planes[size_t(i)] - 128);
  }
  const uint32_t Count = uint32_t(int64_t(H.Width) * H.Needed);
  std::vector<uint8_t> Inks(Cmyk.Usable() ? size_t(H.Width) * 4 * size_t(SampleBytes) : 0);
  for (uint32_t r = 0; r < H.Height; ++r) {
    const uint8_t* P[4];
    for (int c = 0; c < H.Needed; ++c) P[c] = Planes.data() + c * Plane + int64_t(H.Width) * SampleBytes * r;
    uint8_t* Dest = Bitmap.ScanLine(int(r));
    if (H.Model == modeRGB) RgbPlanesToBgr(P[0], P[1], P[2], Dest, Bits, Count);
    else if (H.Model == modeCMYK && Cmyk.Usable()) CmykPlanesThroughProfile(P, H.Width, size_t(SampleBytes), Cmyk, Inks, Dest);
    else if (H.Model == modeCMYK) CmykPlanesToBgr(P[0], P[1], P[2], P[3], Dest, Bits, Count);
    else LabPlanesToSrgb(P[0], P[1], P[2], Dest, Count);  // L*a*b* values are meant for a screen's curve
  }
}

}  // namespace

void TPSDGraphic::LoadFromStream(TStream& Stream) {
  THeader H = ReadHeader(Stream);
  SetPixelFormat(FormatOf(H.Model));
  if (H.Needed == 1) SetPalette(MakePsdPalette(H));
  // The size limit also bounds the row buffer of one channel and the planes of several.
  CheckPictureSize(H.Width, H.Height, std::max(PixelFormatBits(PixelFormat()), H.Needed * H.Depth));
  ReadImageDataStart(Stream, H);
  if (!H.MergedStored) throw Exception("PSD: the merged image is not stored in this file.");
  CheckDataCanFill(H, Stream);
  SetSize(int(H.Width), int(H.Height));
  // CMYK goes through the document's own profile where it has one; the pixels are sRGB then.
  const TCmykProfile Cmyk(H.Model == modeCMYK ? std::span<const uint8_t>(H.IccProfile) : std::span<const uint8_t>(),
                          H.Depth);
  Metadata().IccProfile = Cmyk.Usable() ? std::vector<uint8_t>() : H.IccProfile;

  if (H.Needed == 1) DecodeOneChannel(Stream, H, *this);
  else DecodePlanes(Stream, H, Cmyk, *this);
}

}  // namespace kw
