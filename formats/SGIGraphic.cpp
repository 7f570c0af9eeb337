// SGI layout (numbers big-endian), offsets from the picture's start:
//     0  magic 474          2  storage (1: run-length coded)    3  bytes per channel (1 or 2)
//     4  dimension          6  width     8  height    10  channels       512  end of header
// Coded files: a line-start table and a line-length table follow the header, each with
// height x channels 32-bit entries (channel k, line y at k x height + y); a start counts from
// the picture's start, a length is in bytes. Verbatim files: the channel planes follow one
// another, each height lines of width samples. File line 0 is the bottom row.
#include "formats/SGIGraphic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/SGIRLE.h"
#include "codecs/SampleConverters.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TSGIGraphic, TBitmap)

namespace {

constexpr int64_t kHeaderSize = 512;

// The header fields the reader uses.
struct THeader {
  bool Coded = false;
  int SampleBytes = 1, Width = 0, Height = 0, Channels = 0;
};

THeader ReadHeader(TStream& Stream) {
  std::vector<uint8_t> Bytes(kHeaderSize);
  Bytes.resize(size_t(Stream.Read(Bytes.data(), kHeaderSize)));
  TByteReader R(Bytes);
  if (Bytes.size() < 2 || R.U16BE() != 474) throw Exception("Not a valid sgi, bw or rgb(a) image.");
  if (Bytes.size() < kHeaderSize) throw EReadError(kStreamReadError);
  THeader H;
  H.Coded = R.U8() == 1;
  H.SampleBytes = R.U8();
  R.Skip(2);  // dimension, not consulted
  H.Width = R.U16BE(), H.Height = R.U16BE(), H.Channels = R.U16BE();
  if (H.SampleBytes != 1 && H.SampleBytes != 2) throw Exception("SGI: bytes per channel must be 1 or 2.");
  return H;
}

[[noreturn]] void OutsideFile() { throw Exception("SGI: line data lies outside the file."); }

// A stretch of the file read ahead in one piece. Each channel has its own: the lines of one
// channel follow one another in the file (the planes of a verbatim file lie far apart), so
// reading ahead per channel takes one read for many lines instead of a seek and a read each.
class TReadAhead {
public:
  // Up to Count bytes of the stream from Pos on (fewer at its end); Got says how many.
  const uint8_t* Bytes(TStream& Stream, int64_t Pos, int64_t Count, int64_t& Got) {
    const int64_t End = FStart + FLength;
    if (Pos < FStart || Pos > End || (Pos + Count > End && !FToEnd)) {
      constexpr int64_t kReadAhead = int64_t(1) << 18;
      FBuffer.resize(size_t(std::max(kReadAhead, Count)));
      Stream.SetPosition(Pos);
      FStart = Pos;
      FLength = Stream.Read(FBuffer.data(), int64_t(FBuffer.size()));
      FToEnd = FLength < int64_t(FBuffer.size());  // a read comes up short only at the end
    }
    Got = std::min(FStart + FLength - Pos, Count);
    return FBuffer.data() + (Pos - FStart);
  }

private:
  std::vector<uint8_t> FBuffer;
  int64_t FStart = 0, FLength = 0;
  bool FToEnd = false;  // the buffer holds everything from FStart to the stream's end
};

// Fetches one line of one channel as 8-bit samples.
class TLineReader {
public:
  TLineReader(TStream& Stream, int64_t Start, int Width, int Height, int SampleBytes)
      : FStream(Stream), FStart(Start), FWidth(Width), FHeight(Height), FSampleBytes(SampleBytes) {
    FDecoder.SetSampleBytes(uint8_t(SampleBytes));
  }

  // Reads the line tables of a coded file (Channels entries per line) and checks the lines of
  // the first Used channels, the only ones read.
  void ReadTables(int Channels, int Used) {
    const int64_t Entries = int64_t(FHeight) * Channels;
    const std::vector<uint8_t> Starts = FStream.ReadBytes(4 * Entries), Lengths = FStream.ReadBytes(4 * Entries);
    TByteReader StartReader(Starts), LengthReader(Lengths);
    const int64_t FileSize = FStream.Size();
    const int64_t Count = int64_t(FHeight) * Used;
    FStarts.resize(size_t(Count));
    FLengths.resize(size_t(Count));
    for (int64_t i = 0; i < Count; ++i) {
      FStarts[size_t(i)] = StartReader.U32BE();
      FLengths[size_t(i)] = LengthReader.U32BE();
      if (FStart + FStarts[size_t(i)] + FLengths[size_t(i)] > FileSize) OutsideFile();
      if (FLengths[size_t(i)] > LineBufferSize()) throw Exception("SGI: coded line longer than its line buffer.");
    }
    FCoded = true;
  }

  // Checks that the planes of the first Used channels of a verbatim file are there.
  void CheckPlanes(int Used) const {
    if (FStart + kHeaderSize + int64_t(Used) * FHeight * FWidth * FSampleBytes > FStream.Size()) OutsideFile();
  }

  void Fetch(int Channel, int Line, uint8_t* Out) {
    const int64_t Index = int64_t(Channel) * FHeight + Line;
    TReadAhead& Ahead = FAhead[Channel & 3];
    int64_t Got = 0;
    if (FCoded) {
      // Lengths count bytes. 2-byte files read twice that, as far as the file and the line
      // buffer go: the bytes past the line are not needed, as its end marker stops the decoder.
      const int64_t Want = std::min<int64_t>(int64_t(FLengths[size_t(Index)]) * FSampleBytes, LineBufferSize());
      const uint8_t* Source = Ahead.Bytes(FStream, FStart + FStarts[size_t(Index)], Want, Got);
      FDecoder.Decode(Source, Out, static_cast<int32_t>(Got), FWidth);
      if (FDecoder.Overran()) throw Exception("SGI: coded line longer than the picture width.");
      return;
    }
    const int64_t LineBytes = int64_t(FWidth) * FSampleBytes;
    const uint8_t* Source = Ahead.Bytes(FStream, FStart + kHeaderSize + Index * LineBytes, LineBytes, Got);
    if (Got < LineBytes) throw EReadError(kStreamReadError);
    if (FSampleBytes == 1) std::memcpy(Out, Source, size_t(FWidth));
    else NarrowSamples16(Source, Out, size_t(FWidth), true);
  }

private:
  int64_t LineBufferSize() const { return int64_t(3) * FSampleBytes * FWidth; }

  TStream& FStream;
  int64_t FStart;
  int FWidth, FHeight, FSampleBytes;
  std::vector<uint32_t> FStarts, FLengths;
  TReadAhead FAhead[4];
  TSGIRLE FDecoder;
  bool FCoded = false;
};

}  // namespace

void TSGIGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  const int64_t Start = Stream.Position();
  const auto [Coded, SampleBytes, Width, Height, Channels] = ReadHeader(Stream);
  const TPixelFormat Format = Channels == 3 ? pf24bit : Channels == 4 ? pf32bit : pf8bit;
  const int Used = Channels == 3 || Channels == 4 ? Channels : 1;  // channels read

  CheckPictureSize(Width, Height, PixelFormatBits(Format));
  TLineReader Lines(Stream, Start, Width, Height, SampleBytes);
  if (Coded) {
    if (Channels == 0) throw Exception("SGI: a coded file without channels has no lines.");
    Lines.ReadTables(Channels, Used);
  } else {
    Lines.CheckPlanes(Used);
  }

  SetPixelFormat(Format);
  SetSize(Width, Height);
  if (Format == pf8bit) SetPalette(GreyPalette());

  std::vector<uint8_t> Channel(size_t(4) * Width);
  uint8_t* const C[4] = {Channel.data(), Channel.data() + Width, Channel.data() + 2 * size_t(Width),
                         Channel.data() + 3 * size_t(Width)};
  for (int y = 0; y < Height; ++y) {
    uint8_t* Row = ScanLine(Height - 1 - y);
    if (Format == pf8bit) {
      Lines.Fetch(0, y, Row);
      continue;
    }
    for (int k = 0; k < Used; ++k) Lines.Fetch(k, y, C[k]);
    if (Format == pf24bit) {
      RgbPlanesToBgr(C[0], C[1], C[2], Row, 8, 3 * uint32_t(Width));
    } else {
      for (int x = 0; x < Width; ++x, Row += 4)
        Row[0] = C[2][x], Row[1] = C[1][x], Row[2] = C[0][x], Row[3] = C[3][x];
    }
  }
}

}  // namespace kw
