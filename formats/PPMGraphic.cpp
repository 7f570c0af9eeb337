// Portable map layout: a first line with the magic "P1" to "P6", then the width, the height
// and (except for bitmaps) the maximum value as decimal numbers separated by white space,
// where "#" starts a comment up to the end of its line. The pixels follow: as numbers (P1-P3)
// or as bytes right after the single character that ended the last header number (P4-P6).
// Rows run from the top; P1/P4 pack 8 pixels per byte, a set bit is black.
#include "formats/PPMGraphic.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TPPMGraphic, TBitmap)

namespace {

[[noreturn]] void ReadPastEnd() { throw Exception("PPM: Stream read error."); }

bool IsDigit(uint8_t C) { return C >= '0' && C <= '9'; }

}  // namespace

void TPPMGraphic::FillBlock() {
  if (FStream->Position() >= FStream->Size()) ReadPastEnd();
  const int64_t Got = FStream->Read(FBlock.data(), kBlockSize);
  if (Got <= 0) ReadPastEnd();
  FBlockPos = 0;
  FBlockEnd = static_cast<int>(Got);
}

uint8_t TPPMGraphic::ReadChar() {
  // Only the bytes really read count: a partly filled last block ends the data too.
  if (FBlockPos >= FBlockEnd) FillBlock();
  return FBlock[size_t(FBlockPos++)];
}

void TPPMGraphic::ReadChars(uint8_t* Out, size_t Count) {
  while (Count > 0) {
    if (FBlockPos >= FBlockEnd) FillBlock();
    const size_t N = std::min(Count, size_t(FBlockEnd - FBlockPos));
    std::memcpy(Out, FBlock.data() + FBlockPos, N);
    FBlockPos += static_cast<int>(N);
    Out += N;
    Count -= N;
  }
}

int64_t TPPMGraphic::Unread() {
  return std::max<int64_t>(0, FStream->Size() - FStream->Position()) + (FBlockEnd - FBlockPos);
}

std::string TPPMGraphic::ReadLine() {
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

int32_t TPPMGraphic::ReadNumber() {
  uint8_t C = ReadChar();
  while (!IsDigit(C)) {
    if (C == '#') ReadLine();
    C = ReadChar();
  }
  uint32_t Value = 0;  // wraps like the 32-bit integer it stands for
  do {
    Value = Value * 10 + (C - '0');
    C = ReadChar();  // the character that ends the number is consumed
  } while (IsDigit(C));
  return static_cast<int32_t>(Value);
}

void TPPMGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  FStream = &Stream;
  FBlockPos = FBlockEnd = kBlockSize;

  const std::string Magic = ReadLine();
  if (Magic.empty() || Magic[0] != 'P') throw Exception("Not a valid ppm file.");
  if (Magic.size() < 2 || !IsDigit(uint8_t(Magic[1])))
    throw EConvertError("'" + Magic.substr(1, 1) + "' is not a valid integer value");
  const int Kind = Magic[1] - '0';
  if (Kind < 1 || Kind > 6) return;  // no such kind: an empty picture

  const bool Bitmap = Kind == 1 || Kind == 4, Grey = Kind == 2 || Kind == 5;
  const TPixelFormat Format = Bitmap ? pf1bit : Grey ? pf8bit : pf24bit;
  SetPixelFormat(Format);
  const int Width = ReadNumber();
  const int Height = ReadNumber();
  if (!Bitmap) ReadNumber();  // the maximum value, not used

  // Every pixel needs at least one byte (a number at least a digit and its end), so data
  // that cannot be there is refused before the picture is allocated.
  CheckPictureSize(Width, Height, PixelFormatBits(Format));
  const int64_t Samples = Kind == 3 || Kind == 6 ? 3 : 1;
  const int64_t Least = Kind == 4 ? int64_t(Width + 7) / 8 * Height
                        : Kind <= 3 ? 2 * Samples * Width * Height
                                    : Samples * Width * Height;
  if (Least > Unread()) ReadPastEnd();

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
          Bits = Bits << 1 | (ReadNumber() & 1);
          if (x % 8 == 0) *Row++ = uint8_t(Bits), Bits = 0;
        }
        if (Width % 8) *Row = uint8_t(Bits << (8 - Width % 8));
        break;
      }
      case 2:
        for (int x = 0; x < Width; ++x) Row[x] = uint8_t(ReadNumber());
        break;
      case 3:
        for (int x = 0; x < Width; ++x, Row += 3) {
          const uint8_t R = uint8_t(ReadNumber()), G = uint8_t(ReadNumber());
          Row[0] = uint8_t(ReadNumber()), Row[1] = G, Row[2] = R;
        }
        break;
      case 4: ReadChars(Row, size_t(Width + 7) / 8); break;
      case 5: ReadChars(Row, size_t(Width)); break;
      case 6:
        ReadChars(Rgb.data(), Rgb.size());
        for (int x = 0; x < Width; ++x, Row += 3) Row[0] = Rgb[3 * x + 2], Row[1] = Rgb[3 * x + 1], Row[2] = Rgb[3 * x];
        break;
    }
  }
}

}  // namespace kw
