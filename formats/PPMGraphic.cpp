// Portable map layout: a first line with the magic "P1" to "P6", then the width, the height
// and (except for bitmaps) the maximum value as decimal numbers separated by white space,
// where "#" starts a comment up to the end of its line. The pixels follow: as text (P1-P3)
// or as bytes right after the single character that ended the last header number (P4-P6).
// Rows run from the top. P1 pixels are single digits, with or without white space between
// them; P4 packs 8 pixels per byte; a set bit is black. Grey and colour samples run from 0 to
// the maximum value, binary ones in one byte up to 255 and in two (big-endian) above.
#include "formats/PPMGraphic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "codecs/SampleConverters.h"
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
    const size_t Buffered = std::min(Count, FBlock.Remaining());
    if (Buffered) FBlock.Read(Out, Buffered);
    Out += Buffered;
    Count -= Buffered;
    // Whole rows of pixels go straight from the stream, not through the block.
    if (Count >= kBlockSize) {
      if (FStream.Read(Out, int64_t(Count)) != int64_t(Count)) ReadPastEnd();
      return;
    }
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

// The header after the magic's line.
struct THeader {
  int Kind = 0;  // 1 to 6
  int32_t Width = 0, Height = 0, MaxValue = 1;
  bool Bitmap() const { return Kind == 1 || Kind == 4; }
  int Channels() const { return Kind == 3 || Kind == 6 ? 3 : 1; }
  int SampleBytes() const { return MaxValue > 255 ? 2 : 1; }  // of binary samples
};

THeader ReadHeader(TPnmSource& Source, int Kind) {
  THeader H;
  H.Kind = Kind;
  H.Width = Source.ReadNumber();
  H.Height = Source.ReadNumber();
  if (!H.Bitmap()) {
    H.MaxValue = Source.ReadNumber();
    if (H.MaxValue < 1 || H.MaxValue > 65535)
      throw Exception("PPM: invalid maximum value " + std::to_string(H.MaxValue) + ".");
  }
  return H;
}

// The fewest bytes the pixels of a picture can take: a bitmap digit a byte, any other number at
// least a digit and the character that ends it, a binary sample one or two bytes.
int64_t LeastPixelBytes(const THeader& H) {
  const int64_t Pixels = int64_t(H.Width) * H.Height;
  switch (H.Kind) {
    case 1: return Pixels;
    case 2: case 3: return 2 * H.Channels() * Pixels;
    case 4: return (int64_t(H.Width) + 7) / 8 * H.Height;  // 64 bits: a width near 2^31 must not wrap
    default: return int64_t(H.SampleBytes()) * H.Channels() * Pixels;
  }
}

// Samples to bytes. A maximum of 255 keeps a sample's low 8 bits (so larger values in text files
// wrap, as they always have); any other maximum scales v * 255 / maximum, rounded, and values
// above it give 255.
class TSampleScale {
public:
  explicit TSampleScale(uint32_t Max) : FMax(Max) {
    if (Max == 255) return;
    FTable.resize(Max + 1);
    for (uint32_t v = 0; v <= Max; ++v) FTable[v] = uint8_t((v * 255 + Max / 2) / Max);
  }
  uint8_t operator()(uint32_t V) const { return FMax == 255 ? uint8_t(V) : V > FMax ? 255 : FTable[V]; }

  // A binary row of Count samples (big-endian when SampleBytes is 2) to bytes; rows of maximum
  // 255 are read straight into the bitmap instead. A maximum of 65535 scales 16 samples a step.
  void Row(const uint8_t* Raw, size_t Count, int SampleBytes, uint8_t* Out) const {
    if (SampleBytes == 2 && FMax == 65535) {
      size_t i = 0;
#ifdef __SSE2__
      // Sixteen samples a step: v * 255 / 65535 rounded is x - (x >> 8) >> 8 with x = v + 128,
      // where x may saturate at 65535 (checked equal over every value).
      const __m128i Half = _mm_set1_epi16(128);
      auto Scale8 = [&](const uint8_t* P) {
        const __m128i Big = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i V = _mm_or_si128(_mm_slli_epi16(Big, 8), _mm_srli_epi16(Big, 8));
        const __m128i X = _mm_adds_epu16(V, Half);
        return _mm_srli_epi16(_mm_sub_epi16(X, _mm_srli_epi16(X, 8)), 8);
      };
      for (; i + 16 <= Count; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i), _mm_packus_epi16(Scale8(Raw + 2 * i), Scale8(Raw + 2 * i + 16)));
#endif
      for (; i < Count; ++i) {
        // v * 255 / 65535 rounded, without the division.
        const uint32_t X = (uint32_t(Raw[2 * i]) << 8 | Raw[2 * i + 1]) * 255 + 32767;
        Out[i] = uint8_t((X + (X >> 16) + 1) >> 16);
      }
    } else if (SampleBytes == 1) {
      for (size_t i = 0; i < Count; ++i) Out[i] = (*this)(Raw[i]);
    } else {
      for (size_t i = 0; i < Count; ++i) Out[i] = (*this)(uint32_t(Raw[2 * i]) << 8 | Raw[2 * i + 1]);
    }
  }

private:
  uint32_t FMax;
  std::vector<uint8_t> FTable;  // for every sample value up to the maximum
};

// The next P1 pixel: one digit, white space and comments skipped; its lowest bit is the pixel.
uint32_t ReadBitDigit(TPnmSource& Source) {
  for (;;) {
    const uint8_t C = Source.ReadChar();
    if (IsDigit(C)) return (C - '0') & 1;
    if (C == '#') Source.ReadLine();
  }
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

  const TPixelFormat Format = Kind == 1 || Kind == 4 ? pf1bit : Kind == 2 || Kind == 5 ? pf8bit : pf24bit;
  SetPixelFormat(Format);
  const THeader H = ReadHeader(Source, Kind);
  const int Width = H.Width, Height = H.Height;

  // Data that cannot be there is refused before the picture is allocated; the row buffer of
  // binary samples is bounded like the picture.
  CheckPictureSize(Width, Height, std::max(PixelFormatBits(Format), Kind >= 5 ? 8 * H.SampleBytes() * H.Channels() : 0));
  if (LeastPixelBytes(H) > Source.Unread()) ReadPastEnd();

  // Every row is written below, or the file is refused: the picture needs no white first.
  SetSizeForRows(Width, Height);
  if (H.Bitmap()) SetPalette({{255, 255, 255, 0}, {0, 0, 0, 0}});
  else if (H.Channels() == 1) SetPalette(GreyPalette());

  // Every row's samples are scaled to bytes in the bitmap's row, then put in blue-green-red
  // order there. Binary bytes of maximum 255 are read straight into the row.
  const TSampleScale Scale(uint32_t(H.MaxValue));
  const size_t RowSamples = size_t(Width) * H.Channels();
  const bool RawBytes = Kind >= 5 && H.MaxValue == 255;
  std::vector<uint8_t> Raw(Kind >= 5 && !RawBytes ? RowSamples * H.SampleBytes() : 0);
  for (int y = 0; y < Height; ++y) {
    uint8_t* Row = ScanLine(y);
    if (Kind == 4) {
      Source.ReadChars(Row, (size_t(Width) + 7) / 8);
      continue;
    }
    if (Kind == 1) {
      std::memset(Row, 0, (size_t(Width) + 7) / 8);
      for (int x = 0; x < Width; ++x) Row[x >> 3] |= uint8_t(ReadBitDigit(Source) << (7 - (x & 7)));
      continue;
    }
    if (Kind <= 3) {
      for (size_t i = 0; i < RowSamples; ++i) Row[i] = Scale(uint32_t(Source.ReadNumber()));
    } else if (RawBytes) {
      Source.ReadChars(Row, RowSamples);
    } else {
      Source.ReadChars(Raw.data(), Raw.size());
      Scale.Row(Raw.data(), RowSamples, int(H.SampleBytes()), Row);
    }
    if (H.Channels() == 3) SwapRedBlue(Row, Row, size_t(Width));
  }
}

}  // namespace kw
