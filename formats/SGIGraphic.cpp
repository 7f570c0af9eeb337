// SGI layout (numbers big-endian), offsets from the picture's start:
//     0  magic 474          2  storage (1: run-length coded)    3  bytes per channel (1 or 2)
//     4  dimension          6  width     8  height    10  channels       512  end of header
// Coded files: a line-start table and a line-length table follow the header, each with
// height x channels 32-bit entries (channel k, line y at k x height + y); a start counts from
// the picture's start, a length is in bytes. Verbatim files: the channel planes follow one
// another, each height lines of width samples. File line 0 is the bottom row.
#include "formats/SGIGraphic.h"

#include <algorithm>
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

// Fetches one line of one channel as 8-bit samples.
class TLineReader {
public:
  TLineReader(TStream& Stream, int64_t Start, int Width, int Height, int SampleBytes)
      : FStream(Stream), FStart(Start), FWidth(Width), FHeight(Height), FSampleBytes(SampleBytes),
        FBuffer(size_t(3) * SampleBytes * Width) {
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
      if (FLengths[size_t(i)] > FBuffer.size()) throw Exception("SGI: coded line longer than its line buffer.");
    }
    FCoded = true;
  }

  // Checks that the planes of the first Used channels of a verbatim file are there.
  void CheckPlanes(int Used) const {
    if (FStart + kHeaderSize + int64_t(Used) * FHeight * FWidth * FSampleBytes > FStream.Size()) OutsideFile();
  }

  void Fetch(int Channel, int Line, uint8_t* Out) {
    const int64_t Index = int64_t(Channel) * FHeight + Line;
    if (FCoded) {
      FStream.SetPosition(FStart + FStarts[size_t(Index)]);
      // Lengths count bytes. 2-byte files read twice that, as far as the file and the buffer
      // go: the bytes past the line are not needed, as its end marker stops the decoder.
      const int64_t Want = std::min<int64_t>(int64_t(FLengths[size_t(Index)]) * FSampleBytes, FBuffer.size());
      const int64_t Got = FStream.Read(FBuffer.data(), Want);
      const uint8_t* Source = FBuffer.data();
      FDecoder.Decode(Source, Out, static_cast<int32_t>(Got), FWidth);
      if (FDecoder.Overran()) throw Exception("SGI: coded line longer than the picture width.");
    } else if (FSampleBytes == 1) {
      FStream.SetPosition(FStart + kHeaderSize + Index * FWidth);
      FStream.ReadBuffer(Out, FWidth);
    } else {
      FStream.SetPosition(FStart + kHeaderSize + Index * FWidth * 2);
      FStream.ReadBuffer(FBuffer.data(), int64_t(2) * FWidth);
      NarrowSamples16(FBuffer.data(), Out, size_t(FWidth), true);
    }
  }

private:
  TStream& FStream;
  int64_t FStart;
  int FWidth, FHeight, FSampleBytes;
  std::vector<uint8_t> FBuffer;
  std::vector<uint32_t> FStarts, FLengths;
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
      for (int x = 0; x < Width; ++x, Row += 3) Row[0] = C[2][x], Row[1] = C[1][x], Row[2] = C[0][x];
    } else {
      for (int x = 0; x < Width; ++x, Row += 4)
        Row[0] = C[2][x], Row[1] = C[1][x], Row[2] = C[0][x], Row[3] = C[3][x];
    }
  }
}

}  // namespace kw
