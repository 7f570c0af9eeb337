// Wavefront RLA, every number big-endian:
//   0    740-byte header; used: active window left, right, bottom, top (signed 16-bit at 8..14),
//        colour channels (20) and matte channels (22)
//   740  one 32-bit offset per stored line, counted from the start of the picture
//   a stored line is, per channel, a 16-bit byte count and that many TRLADecoder packets.
// When bottom < top the first stored line is the bottom row.
#include "formats/RLAGraphic.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "codecs/RLADecoder.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TRLAGraphic, TBitmap)

namespace {
constexpr int kHeaderSize = 740;

// The header fields the reader uses.
struct THeader {
  int Left, Right, Bottom, Top, ColourChannels, MatteChannels;
};

THeader ReadHeader(TStream& Stream) {
  const std::vector<uint8_t> Bytes = Stream.ReadBytes(kHeaderSize);
  TByteReader R(Bytes);
  R.Seek(8);
  THeader H;
  H.Left = R.I16BE(), H.Right = R.I16BE(), H.Bottom = R.I16BE(), H.Top = R.I16BE();
  R.Seek(20);
  H.ColourChannels = R.I16BE(), H.MatteChannels = R.I16BE();
  return H;
}
}  // namespace

void TRLAGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  const int64_t Start = Stream.Position();
  const int64_t FileEnd = Stream.Size();
  const auto [Left, Right, Bottom, Top, ColourChannels, MatteChannels] = ReadHeader(Stream);
  if (ColourChannels != 3 && ColourChannels != 4) throw Exception("RLA: image must be RGB(A).");

  const int W = Right - Left + 1;
  const int H = std::abs(Bottom - Top) + 1;
  if (W <= 0) throw Exception("RLA: invalid active window.");
  const bool HasAlpha = MatteChannels != 0;
  const int Channels = HasAlpha ? 4 : 3;
  SetPixelFormat(HasAlpha ? pf32bit : pf24bit);
  CheckPictureSize(W, H, HasAlpha ? 32 : 24);

  const std::vector<uint8_t> TableBytes = Stream.ReadBytes(int64_t(H) * 4);
  TByteReader Table(TableBytes);
  SetSize(W, H);
  TRLADecoder Decoder;
  std::vector<uint8_t> Packed(size_t(2) * W);
  std::vector<uint8_t> Lines(size_t(4) * W);
  for (int i = 0; i < H; ++i) {
    const int64_t Offset = Start + Table.U32BE();
    if (Offset + 2 > FileEnd) throw Exception("RLA: a line offset lies outside the file.");
    Stream.SetPosition(Offset);
    for (int c = 0; c < Channels; ++c) {
      const int32_t N = TByteReader(Stream.ReadBytes(2)).U16BE();
      if (N > int64_t(Packed.size())) throw Exception("RLA: channel data larger than the line.");
      Stream.ReadBuffer(Packed.data(), N);
      const uint8_t* Source = Packed.data();
      Decoder.Decode(Source, &Lines[size_t(c) * W], N, W);
      if (Decoder.Overflowed()) throw Exception("RLA: a line expands past the picture width.");
    }
    const uint8_t* R = &Lines[0];
    const uint8_t* G = &Lines[size_t(W)];
    const uint8_t* B = &Lines[size_t(2) * W];
    const uint8_t* A = &Lines[size_t(3) * W];
    uint8_t* Row = ScanLine(Bottom < Top ? H - 1 - i : i);
    if (HasAlpha) {
      for (int x = 0; x < W; ++x, Row += 4) Row[0] = B[x], Row[1] = G[x], Row[2] = R[x], Row[3] = A[x];
    } else {
      for (int x = 0; x < W; ++x, Row += 3) Row[0] = B[x], Row[1] = G[x], Row[2] = R[x];
    }
  }
}

}  // namespace kw
