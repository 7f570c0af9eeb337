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
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TRLAGraphic, TBitmap)

namespace {
constexpr int kHeaderSize = 740;

int16_t Int16BE(const uint8_t* P) { return int16_t(uint16_t(P[0] << 8 | P[1])); }
uint32_t UInt32BE(const uint8_t* P) { return uint32_t(P[0]) << 24 | P[1] << 16 | P[2] << 8 | P[3]; }
}  // namespace

void TRLAGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  const int64_t Start = Stream.Position();
  const int64_t FileEnd = Stream.Size();
  std::array<uint8_t, kHeaderSize> Header;
  Stream.ReadBuffer(Header.data(), kHeaderSize);
  const int Left = Int16BE(&Header[8]), Right = Int16BE(&Header[10]);
  const int Bottom = Int16BE(&Header[12]), Top = Int16BE(&Header[14]);
  const int ColourChannels = Int16BE(&Header[20]);
  const int MatteChannels = Int16BE(&Header[22]);
  if (ColourChannels != 3 && ColourChannels != 4) throw Exception("RLA: image must be RGB(A).");

  const int W = Right - Left + 1;
  const int H = std::abs(Bottom - Top) + 1;
  if (W <= 0) throw Exception("RLA: invalid active window.");
  const bool HasAlpha = MatteChannels != 0;
  const int Channels = HasAlpha ? 4 : 3;
  SetPixelFormat(HasAlpha ? pf32bit : pf24bit);
  CheckPictureSize(W, H, HasAlpha ? 32 : 24);

  const std::vector<uint8_t> Table = Stream.ReadBytes(int64_t(H) * 4);
  SetSize(W, H);
  TRLADecoder Decoder;
  std::vector<uint8_t> Packed(size_t(2) * W);
  std::vector<uint8_t> Lines(size_t(4) * W);
  std::array<uint8_t, 2> CountBytes;
  for (int i = 0; i < H; ++i) {
    const int64_t Offset = Start + UInt32BE(&Table[size_t(i) * 4]);
    if (Offset + 2 > FileEnd) throw Exception("RLA: a line offset lies outside the file.");
    Stream.SetPosition(Offset);
    for (int c = 0; c < Channels; ++c) {
      Stream.ReadBuffer(CountBytes.data(), 2);
      const int32_t N = CountBytes[0] << 8 | CountBytes[1];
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
