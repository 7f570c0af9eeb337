// Portable map layout: a first line with the magic "P1" to "P6", then the width, the height
// and (except for bitmaps) the maximum value as decimal numbers separated by white space,
// where "#" starts a comment up to the end of its line. The pixels follow: as numbers (P1-P3)
// or as bytes right after the single character that ended the last header number (P4-P6).
// Rows run from the top; P1/P4 pack 8 pixels per byte, a set bit is black.
#include "formats/PPMGraphic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TPPMGraphic, TBitmap)

namespace {

[[noreturn]] void ReadPastEnd() { throw Exception("PPM: Stream read error."); }

bool IsDigit(uint8_t C) { return C >= '0' && C <= '9'; }

// The stream through a read-ahead block of 4096 bytes, with the character, line and number
// reads of the format.
class TPnmSource {
public:
  explicit TPnmSource(TStream& Stream) : FStream(Stream) {}

  uint8_t ReadChar() {
    // Only the bytes really read count: a partly filled last block ends the data too.
    if (FBlock.AtEnd()) FillBlock();
    return FBlock.U8();
  }
  uint8_t PeekChar() const { return FBlock.AtEnd() ? 0 : FBlock.Data()[FBlock.Pos()]; }

  void ReadChars(uint8_t* Out, size_t Count) {
    while (Count > 0) {
      if (FBlock.AtEnd()) FillBlock();
      const size_t N = std::min(Count, FBlock.Remaining());
      FBlock.Read(Out, N);
      Out += N;
      Count -= N;
    }
  }

  // A line without its end (CR, LF or CR LF), cut at its first "#".
  std::string ReadLine() {
    std::string Line;
    for (;;) {
      const uint8_t C = ReadChar();
      if (C == 10) break;
      if (C == 13) {
        if (PeekChar() == 10) ReadChar();
        break;
      }
      Line += char(C);
    }
    const size_t Hash = Line.find('#');
    if (Hash != std::string::npos) Line.resize(Hash);
    return Line;
  }

  // The next decimal number; "#" before it starts a comment up to the end of its line. The
  // character that ends the number is consumed.
  int32_t ReadNumber() {
    uint8_t C = ReadChar();
    while (!IsDigit(C)) {
      if (C == '#') ReadLine();
      C = ReadChar();
    }
    uint32_t Value = 0;  // wraps like the 32-bit integer it stands for
    do {
      Value = Value * 10 + (C - '0');
      C = ReadChar();
    } while (IsDigit(C));
    return static_cast<int32_t>(Value);
  }

  // Bytes of the stream not yet taken.
  int64_t Unread() const {
    return std::max<int64_t>(0, FStream.Size() - FStream.Position()) + int64_t(FBlock.Remaining());
  }

private:
  static constexpr int kBlockSize = 4096;

  void FillBlock() {
    if (FStream.Position() >= FStream.Size()) ReadPastEnd();
    const int64_t Got = FStream.Read(FBuffer.data(), kBlockSize);
    if (Got <= 0) ReadPastEnd();
    FBlock = TByteReader(FBuffer.data(), size_t(Got), [](const char*) { ReadPastEnd(); });
  }

  TStream& FStream;
  std::array<uint8_t, kBlockSize> FBuffer{};
  TByteReader FBlock;  // over the bytes of FBuffer read so far
};

}  // namespace

namespace {

// The header after the magic's line.
struct THeader {
  int Kind = 0;  // 1 to 6
  int32_t Width = 0, Height = 0, MaxValue = 1;
};

THeader ReadHeader(TPnmSource& Source, int Kind) {
  THeader H;
  H.Kind = Kind;
  H.Width = Source.ReadNumber();
  H.Height = Source.ReadNumber();
  if (Kind != 1 && Kind != 4) H.MaxValue = Source.ReadNumber();  // not used
  return H;
}

// The fewest bytes the pixels of a picture can take: a number needs at least a digit and the
// character that ends it, a binary sample a byte.
int64_t LeastPixelBytes(const THeader& H) {
  const int64_t Samples = H.Kind == 3 || H.Kind == 6 ? 3 : 1;
  if (H.Kind == 4) return (int64_t(H.Width) + 7) / 8 * H.Height;  // 64 bits: a width near 2^31 must not wrap
  if (H.Kind <= 3) return 2 * Samples * H.Width * H.Height;
  return Samples * H.Width * H.Height;
}

}  // namespace

void TPPMGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  TPnmSource Source(Stream);

  const std::string Magic = Source.ReadLine();
  if (Magic.empty() || Magic[0] != 'P') throw Exception("Not a valid ppm file.");
  if (Magic.size() < 2 || !IsDigit(uint8_t(Magic[1])))
    throw EConvertError("'" + Magic.substr(1, 1) + "' is not a valid integer value");
  const int Kind = Magic[1] - '0';
  if (Kind < 1 || Kind > 6) return;  // no such kind: an empty picture

  const bool Bitmap = Kind == 1 || Kind == 4, Grey = Kind == 2 || Kind == 5;
  const TPixelFormat Format = Bitmap ? pf1bit : Grey ? pf8bit : pf24bit;
  SetPixelFormat(Format);
  const THeader H = ReadHeader(Source, Kind);
  const int Width = H.Width, Height = H.Height;

  // Data that cannot be there is refused before the picture is allocated.
  CheckPictureSize(Width, Height, PixelFormatBits(Format));
  if (LeastPixelBytes(H) > Source.Unread()) ReadPastEnd();

  SetSize(Width, Height);
  if (Bitmap) SetPalette({{255, 255, 255, 0}, {0, 0, 0, 0}});
  if (Grey) SetPalette(GreyPalette());

  std::vector<uint8_t> Rgb(Kind == 6 ? size_t(3) * Width : 0);
  for (int y = 0; y < Height; ++y) {
    uint8_t* Row = ScanLine(y);
    switch (Kind) {
      case 1: {
        uint32_t Bits = 0;
        for (int x = 1; x <= Width; ++x) {
          Bits = Bits << 1 | (Source.ReadNumber() & 1);
          if (x % 8 == 0) *Row++ = uint8_t(Bits), Bits = 0;
        }
        if (Width % 8) *Row = uint8_t(Bits << (8 - Width % 8));
        break;
      }
      case 2:
        for (int x = 0; x < Width; ++x) Row[x] = uint8_t(Source.ReadNumber());
        break;
      case 3:
        for (int x = 0; x < Width; ++x, Row += 3) {
          const uint8_t R = uint8_t(Source.ReadNumber()), G = uint8_t(Source.ReadNumber());
          Row[0] = uint8_t(Source.ReadNumber()), Row[1] = G, Row[2] = R;
        }
        break;
      case 4: Source.ReadChars(Row, (size_t(Width) + 7) / 8); break;
      case 5: Source.ReadChars(Row, size_t(Width)); break;
      case 6:
        Source.ReadChars(Rgb.data(), Rgb.size());
        for (int x = 0; x < Width; ++x, Row += 3) Row[0] = Rgb[3 * x + 2], Row[1] = Rgb[3 * x + 1], Row[2] = Rgb[3 * x];
        break;
    }
  }
}

}  // namespace kw
