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
#include "formats/PSDGraphic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/PackbitsRLE.h"
#include "codecs/SampleConverters.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TPSDGraphic, TBitmap)

namespace {

enum : uint16_t { modeBitmap = 0, modeGrayscale = 1, modeIndexed = 2, modeRGB = 3, modeCMYK = 4, modeDuotone = 8, modeLab = 9 };

[[noreturn]] void InvalidPSD() { throw Exception("Not a valid psd file."); }

uint16_t U16(const uint8_t* P) { return uint16_t(P[0] << 8 | P[1]); }
uint32_t U32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

uint32_t ReadU32(TStream& Stream) {
  uint8_t B[4];
  Stream.ReadBuffer(B, 4);
  return U32(B);
}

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

// 16-bit big-endian samples to their high bytes.
void NarrowBigEndian16(const uint8_t* Source, uint8_t* Dest, size_t Count) {
  for (size_t i = 0; i < Count; ++i) Dest[i] = Source[2 * i];
}

}  // namespace

void TPSDGraphic::MakePsdPalette(uint16_t Depth, uint16_t Mode) {
  const int E = Depth == 1 ? 2 : Depth == 4 ? 16 : 256;
  TPalette P(static_cast<size_t>(E));
  for (int i = 0; i < E; ++i) {
    if (Depth == 1) P[i] = i == 0 ? TPaletteEntry{255, 255, 255, 0} : TPaletteEntry{0, 0, 0, 0};
    else if (Mode == modeGrayscale || Mode == modeDuotone) P[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    else P[i] = {FColorTable[i], FColorTable[256 + i], FColorTable[512 + i], 0};
  }
  SetPalette(std::move(P));
}

void TPSDGraphic::LoadFromStream(TStream& Stream) {
  uint8_t Header[26];
  Stream.ReadBuffer(Header, 26);
  if (std::memcmp(Header, "8BPS", 4) != 0) InvalidPSD();
  const uint16_t Channels = U16(Header + 12);
  const uint32_t Height = U32(Header + 14), Width = U32(Header + 18);
  const uint16_t Depth = U16(Header + 22), Mode = U16(Header + 24);
  const int Needed = ChannelsNeeded(Mode);
  if (Channels < Needed) InvalidPSD();

  switch (Mode) {
    case modeBitmap: SetPixelFormat(pf1bit); break;
    case modeGrayscale: case modeIndexed: case modeDuotone: SetPixelFormat(pf8bit); break;
    case modeRGB: case modeCMYK: case modeLab: SetPixelFormat(pf24bit); break;
    default: break;  // no pixels: the bitmap only gets its size
  }

  const uint32_t ColourDataLength = ReadU32(Stream);
  if (Mode == modeIndexed) {
    const uint32_t Table = std::min<uint32_t>(ColourDataLength, 768);
    Stream.ReadBuffer(FColorTable.data(), Table);
    Skip(Stream, ColourDataLength - Table);
  } else {
    Skip(Stream, ColourDataLength);
  }
  if (Needed == 1) MakePsdPalette(Depth, Mode);

  CheckPictureSize(Width, Height, PixelFormatBits(PixelFormat()));
  SetSize(int(Width), int(Height));

  Skip(Stream, ReadU32(Stream));  // image resources
  Skip(Stream, ReadU32(Stream));  // layer and mask information

  uint8_t CompressionBytes[2];
  Stream.ReadBuffer(CompressionBytes, 2);
  const bool PackBits = U16(CompressionBytes) == 1;
  std::vector<uint32_t> RowByteCounts;
  if (PackBits) {
    const std::vector<uint8_t> Raw = Stream.ReadBytes(int64_t(Channels) * Height * 2);
    RowByteCounts.resize(Raw.size() / 2);
    for (size_t i = 0; i < RowByteCounts.size(); ++i) RowByteCounts[i] = U16(&Raw[2 * i]);
  }
  if (Needed == 0 || Width == 0 || Height == 0) return;
  TPackbitsRLE Decoder;

  if (Needed == 1) {
    // One channel: rows go straight into the bitmap; 16-bit samples are narrowed to their high
    // byte on the way.
    const bool Wide = Depth == 16;
    const int64_t RowBytes = (int64_t(Width) * Depth + 7) / 8;
    const int64_t Stride = BytesPerScanLine();
    std::vector<uint8_t> RowBuffer;
    if (PackBits) {
      int64_t Total = 0;
      for (uint32_t r = 0; r < Height; ++r) Total += RowByteCounts[r];
      const std::vector<uint8_t> Packed = Stream.ReadBytes(Total);
      if (Wide) RowBuffer.resize(size_t(RowBytes));
      const uint8_t* Source = Packed.data();
      for (uint32_t r = 0; r < Height; ++r) {
        const uint8_t* RowSource = Source;
        if (Wide) {
          std::fill(RowBuffer.begin(), RowBuffer.end(), 0);
          Decoder.Decode(RowSource, RowBuffer.data(), int32_t(RowByteCounts[r]), int32_t(RowBytes));
          NarrowBigEndian16(RowBuffer.data(), ScanLine(int(r)), std::min<size_t>(Width, size_t(Stride)));
        } else {
          Decoder.Decode(RowSource, ScanLine(int(r)), int32_t(RowByteCounts[r]), int32_t(Stride));
        }
        Source += RowByteCounts[r];
      }
    } else {
      if (RowBytes * Height > Stream.Remaining()) throw EReadError(kStreamReadError);
      RowBuffer.resize(size_t(RowBytes));
      for (uint32_t r = 0; r < Height; ++r) {
        Stream.ReadBuffer(RowBuffer.data(), RowBytes);
        if (Wide) NarrowBigEndian16(RowBuffer.data(), ScanLine(int(r)), std::min<size_t>(Width, size_t(Stride)));
        else std::memcpy(ScanLine(int(r)), RowBuffer.data(), size_t(std::min(RowBytes, Stride)));
      }
    }
    return;
  }

  // Several channels: the planes the mode needs, held whole, then converted row by row.
  const int64_t BytesPerSample = Depth / 8;
  const int64_t PlaneSize = int64_t(Width) * BytesPerSample * Height;
  CheckPictureSize(Width, Height, Needed * Depth);
  std::vector<uint8_t> Planes(size_t(Needed * PlaneSize));
  if (PackBits) {
    int64_t Total = 0;
    for (uint32_t Count : RowByteCounts) Total += Count;
    const std::vector<uint8_t> Packed = Stream.ReadBytes(Total);
    const uint8_t* Source = Packed.data();
    // Unpacking stops after the planes that are used; the bytes before them are the same.
    Decoder.Decode(Source, Planes.data(), int32_t(std::min<int64_t>(Total, INT32_MAX)), int32_t(Planes.size()));
  } else {
    if (Channels * PlaneSize > Stream.Remaining()) throw EReadError(kStreamReadError);
    Stream.ReadBuffer(Planes.data(), int64_t(Planes.size()));
  }
  if (Depth != 8 && Depth != 16) return;  // no converter for other depths
  uint8_t Bits = uint8_t(Depth);
  int64_t SampleBytes = BytesPerSample;
  int64_t Plane = PlaneSize;
  if (Depth == 16) {
    if (Mode == modeLab) {
      // L*a*b* is converted from 8-bit samples: narrow every plane to its high bytes first.
      const int64_t Samples = int64_t(Width) * Height;
      for (int c = 0; c < Needed; ++c)
        NarrowBigEndian16(Planes.data() + c * PlaneSize, Planes.data() + c * Samples, size_t(Samples));
      Bits = 8, SampleBytes = 1, Plane = Samples;
    } else {
      FlipOrder16(Planes.data(), Planes.size() / 2);
    }
  }
  if (Mode == modeCMYK) {
    // The file stores 255 for no ink, the converter expects 0.
    for (int64_t i = 0; i < 4 * Plane; ++i) Planes[size_t(i)] = uint8_t(255 - Planes[size_t(i)]);
  } else if (Mode == modeLab) {
    for (int64_t i = Plane; i < 3 * Plane; ++i) Planes[size_t(i)] = uint8_t(Planes[size_t(i)] - 128);
  }
  const uint32_t Count = uint32_t(int64_t(Width) * Needed);
  for (uint32_t r = 0; r < Height; ++r) {
    const uint8_t* P[4];
    for (int c = 0; c < Needed; ++c) P[c] = Planes.data() + c * Plane + int64_t(Width) * SampleBytes * r;
    uint8_t* Dest = ScanLine(int(r));
    if (Mode == modeRGB) RgbPlanesToBgr(P[0], P[1], P[2], Dest, Bits, Count);
    else if (Mode == modeCMYK) CmykPlanesToBgr(P[0], P[1], P[2], P[3], Dest, Bits, Count);
    else LabPlanesToBgr(P[0], P[1], P[2], Dest, Bits, Count);
  }
}

}  // namespace kw
