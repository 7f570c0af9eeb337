// Photoshop reader: only the merged image is read. Layout (numbers big-endian):
//   header            "8BPS", version, 6 reserved bytes, channels, height, width, depth (bits
//                     per channel sample), colour mode
//   colour mode data  length + data (indexed: 256 red, 256 green, 256 blue bytes)
//   image resources   length + data, skipped
//   layers and masks  length + data, skipped
//   image data        compression (1 PackBits, anything else raw); with PackBits first the
//                     packed length of every row, channel by channel; then the channel planes,
//                     each height rows of width samples (1-bit rows padded to whole bytes)
// Channels beyond those of the colour mode (alpha, spot colours) are not used.
//
// Loading reads everything before the planes into a plain header (ReadHeader), checks the size,
// then decodes the planes into the bitmap (DecodeOneChannel, DecodePlanes).
#include "formats/PSDGraphic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "codecs/PackbitsRLE.h"
#include "codecs/SampleConverters.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TPSDGraphic, TBitmap)

namespace {

enum : uint16_t { modeBitmap = 0, modeGrayscale = 1, modeIndexed = 2, modeRGB = 3, modeCMYK = 4, modeDuotone = 8, modeLab = 9 };

[[noreturn]] void InvalidPSD() { throw Exception("Not a valid psd file."); }

uint32_t ReadU32(TStream& Stream) { return TByteReader(Stream.ReadBytes(4)).U32BE(); }

// Skips a section, which must lie inside the stream.
void Skip(TStream& Stream, int64_t Count) {
  if (Count > Stream.Remaining()) throw EReadError(kStreamReadError);
  Stream.Seek(Count, TSeekOrigin::soCurrent);
}

// The colour channels a mode needs (0: the mode gives no pixels).
int ChannelsNeeded(uint16_t Mode) {
  switch (Mode) {
    case modeBitmap: case modeGrayscale: case modeIndexed: case modeDuotone: return 1;
    case modeRGB: case modeLab: return 3;
    case modeCMYK: return 4;
    default: return 0;
  }
}

// Everything before the channel planes.
struct THeader {
  uint16_t Channels = 0, Depth = 0, Mode = 0;
  uint32_t Width = 0, Height = 0;
  int Needed = 0;  // colour channels of the mode
  std::array<uint8_t, 768> ColorTable{};  // 256 red, 256 green, 256 blue values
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
  H.Needed = ChannelsNeeded(H.Mode);
  if (H.Channels < H.Needed) InvalidPSD();
  if (H.Needed && H.Depth != 1 && H.Depth != 8 && H.Depth != 16)
    throw Exception("PSD: unsupported channel depth " + std::to_string(H.Depth) + ".");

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

// The sections after the colour data, up to the planes.
void ReadImageDataStart(TStream& Stream, THeader& H) {
  Skip(Stream, ReadU32(Stream));  // image resources
  Skip(Stream, ReadU32(Stream));  // layer and mask information
  H.PackBits = TByteReader(Stream.ReadBytes(2)).U16BE() == 1;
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

// Refuses packed rows that cannot fill the planes that are used before anything is allocated
// for them: a file of a few bytes cannot make a picture of a gigabyte.
void CheckPackedDataCanFill(const THeader& H) {
  if (!H.PackBits || H.Needed == 0) return;
  const auto End = H.Needed == 1 ? H.RowByteCounts.begin() + H.Height : H.RowByteCounts.end();
  const int64_t Total = std::accumulate(H.RowByteCounts.begin(), End, int64_t(0));
  if (MostPackbitsOutput(Total) < PixelBytes(H))
    throw Exception("PSD: the packed image data cannot fill a " + std::to_string(H.Width) + " x " +
                    std::to_string(H.Height) + " picture.");
}

TPalette MakePsdPalette(const THeader& H) {
  const int E = H.Depth == 1 ? 2 : H.Depth == 4 ? 16 : 256;
  TPalette P(static_cast<size_t>(E));
  for (int i = 0; i < E; ++i) {
    if (H.Depth == 1) P[i] = i == 0 ? TPaletteEntry{255, 255, 255, 0} : TPaletteEntry{0, 0, 0, 0};
    else if (H.Mode == modeGrayscale || H.Mode == modeDuotone) P[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    else P[i] = {H.ColorTable[i], H.ColorTable[256 + i], H.ColorTable[512 + i], 0};
  }
  return P;
}

// One channel: rows go straight into the bitmap; 16-bit samples are narrowed to their high byte
// on the way.
void DecodeOneChannel(TStream& Stream, const THeader& H, TBitmap& Bitmap) {
  const bool Wide = H.Depth == 16;
  const int64_t RowBytes = (int64_t(H.Width) * H.Depth + 7) / 8;
  const int64_t Stride = Bitmap.BytesPerScanLine();
  const size_t Narrowed = std::min<size_t>(H.Width, size_t(Stride));
  std::vector<uint8_t> RowBuffer;
  TPackbitsRLE Decoder;
  if (H.PackBits) {
    const int64_t Total = std::accumulate(H.RowByteCounts.begin(), H.RowByteCounts.begin() + H.Height, int64_t(0));
    const std::vector<uint8_t> Packed = Stream.ReadBytes(Total);
    if (Wide) RowBuffer.resize(size_t(RowBytes));
    const uint8_t* Source = Packed.data();
    for (uint32_t r = 0; r < H.Height; ++r) {
      const uint8_t* RowSource = Source;
      if (Wide) {
        std::fill(RowBuffer.begin(), RowBuffer.end(), 0);
        Decoder.Decode(RowSource, RowBuffer.data(), int32_t(H.RowByteCounts[r]), int32_t(RowBytes));
        NarrowSamples16(RowBuffer.data(), Bitmap.ScanLine(int(r)), Narrowed, true);
      } else {
        Decoder.Decode(RowSource, Bitmap.ScanLine(int(r)), int32_t(H.RowByteCounts[r]), int32_t(Stride));
      }
      Source += H.RowByteCounts[r];
    }
    return;
  }
  if (RowBytes * H.Height > Stream.Remaining()) throw EReadError(kStreamReadError);
  RowBuffer.resize(size_t(RowBytes));
  for (uint32_t r = 0; r < H.Height; ++r) {
    Stream.ReadBuffer(RowBuffer.data(), RowBytes);
    if (Wide) NarrowSamples16(RowBuffer.data(), Bitmap.ScanLine(int(r)), Narrowed, true);
    else std::memcpy(Bitmap.ScanLine(int(r)), RowBuffer.data(), size_t(std::min(RowBytes, Stride)));
  }
}

// Several channels: the planes the mode needs, held whole, then converted row by row.
void DecodePlanes(TStream& Stream, const THeader& H, TBitmap& Bitmap) {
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
    if (H.Channels * PlaneSize > Stream.Remaining()) throw EReadError(kStreamReadError);
    Stream.ReadBuffer(Planes.data(), int64_t(Planes.size()));
  }
  if (H.Depth != 8 && H.Depth != 16) return;  // no converter for other depths
  uint8_t Bits = uint8_t(H.Depth);
  int64_t SampleBytes = BytesPerSample;
  int64_t Plane = PlaneSize;
  if (H.Depth == 16) {
    if (H.Mode == modeLab) {
      // L*a*b* is converted from 8-bit samples: narrow every plane to its high bytes first.
      const int64_t Samples = int64_t(H.Width) * H.Height;
      for (int c = 0; c < H.Needed; ++c)
        NarrowSamples16(Planes.data() + c * PlaneSize, Planes.data() + c * Samples, size_t(Samples), true);
      Bits = 8, SampleBytes = 1, Plane = Samples;
    } else {
      FlipOrder16(Planes.data(), Planes.size() / 2);
    }
  }
  if (H.Mode == modeCMYK) {
    // The file stores 255 for no ink, the converter expects 0.
    for (int64_t i = 0; i < 4 * Plane; ++i) Planes[size_t(i)] = uint8_t(255 - Planes[size_t(i)]);
  } else if (H.Mode == modeLab) {
    for (int64_t i = Plane; i < 3 * Plane; ++i) Planes[size_t(i)] = uint8_t(Planes[size_t(i)] - 128);
  }
  const uint32_t Count = uint32_t(int64_t(H.Width) * H.Needed);
  for (uint32_t r = 0; r < H.Height; ++r) {
    const uint8_t* P[4];
    for (int c = 0; c < H.Needed; ++c) P[c] = Planes.data() + c * Plane + int64_t(H.Width) * SampleBytes * r;
    uint8_t* Dest = Bitmap.ScanLine(int(r));
    if (H.Mode == modeRGB) RgbPlanesToBgr(P[0], P[1], P[2], Dest, Bits, Count);
    else if (H.Mode == modeCMYK) CmykPlanesToBgr(P[0], P[1], P[2], P[3], Dest, Bits, Count);
    else LabPlanesToBgr(P[0], P[1], P[2], Dest, Bits, Count);
  }
}

}  // namespace

void TPSDGraphic::LoadFromStream(TStream& Stream) {
  THeader H = ReadHeader(Stream);
  if (H.Needed) SetPixelFormat(FormatOf(H.Mode));  // no pixels: the format stays as it was
  if (H.Needed == 1) SetPalette(MakePsdPalette(H));
  // The size limit also bounds the row buffer of one channel and the planes of several.
  CheckPictureSize(H.Width, H.Height, std::max(PixelFormatBits(PixelFormat()), H.Needed * H.Depth));
  ReadImageDataStart(Stream, H);
  CheckPackedDataCanFill(H);
  SetSize(int(H.Width), int(H.Height));

  if (H.Needed == 0) return;
  if (H.Needed == 1) DecodeOneChannel(Stream, H, *this);
  else DecodePlanes(Stream, H, *this);
}

}  // namespace kw
