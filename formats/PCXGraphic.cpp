// PCX layout (numbers little-endian):
//   0  identifier 10 (or 205 for screen captures)     1  version (3: standard 16 colours)
//   2  encoding (1: run-length coded)                  3  bits per pixel in one plane
//   4  window left, top, right, bottom (4 x 16 bit)   16  16-colour palette (16 x RGB)
//  65  planes                                         66  bytes per line of one plane
//  68  palette kind (2: grey)                        128  pixel data, lines from the top
// Every line holds planes x bytes-per-line bytes; 8-bit pictures may end with the byte 12 and
// a 256-colour palette (the last 769 bytes of the file).
#include "formats/PCXGraphic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "codecs/PCXRLE.h"
#include "codecs/SampleConverters.h"
#include "platform/Beep.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TPCXGraphic, TBitmap)

namespace {

constexpr int64_t kPaletteBlockSize = 769;  // the marker 12 and 256 x RGB

[[noreturn]] void DataTooShort() { throw Exception("PCX: pixel data too short for the picture."); }

// The 16 colours of version 3 files.
constexpr uint8_t kStandardColours[16][3] = {
    {0, 0, 0},       {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128},   {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// For one plane byte, its eight bits spread over eight 4-bit pixels (two per output byte, the
// first pixel in the high half), as the four output bytes of a little-endian word.
constexpr std::array<uint32_t, 256> MakeBitSpread() {
  std::array<uint32_t, 256> T{};
  for (uint32_t b = 0; b < 256; ++b)
    for (uint32_t i = 0; i < 8; ++i)
      if (b & (0x80u >> i)) T[b] |= 1u << ((i / 2) * 8 + ((i & 1) ? 0 : 4));
  return T;
}
constexpr std::array<uint32_t, 256> kBitSpread = MakeBitSpread();

// Four bit planes to one row of 4-bit pixels: pixel = 8 x plane 3 + 4 x plane 2 + 2 x plane 1
// + plane 0, eight pixels per plane byte.
void PlanesToNibbles(const uint8_t* Line, size_t PlaneStride, int Width, uint8_t* Row) {
  const size_t RowBytes = (size_t(Width) + 1) / 2;
  for (size_t i = 0, Out = 0; Out < RowBytes; ++i) {
    const uint32_t Word = kBitSpread[Line[i]] | kBitSpread[Line[i + PlaneStride]] << 1 |
                          kBitSpread[Line[i + 2 * PlaneStride]] << 2 | kBitSpread[Line[i + 3 * PlaneStride]] << 3;
    for (int k = 0; k < 4 && Out < RowBytes; ++k) Row[Out++] = uint8_t(Word >> (8 * k));
  }
}

// The other row converters, of the same form: the line at Line, its planes PlaneStride bytes
// apart, to one bitmap row.
void CopyOneBitRow(const uint8_t* Line, size_t, int Width, uint8_t* Row) { std::memcpy(Row, Line, size_t(Width + 7) / 8); }
void CopyByteRow(const uint8_t* Line, size_t, int Width, uint8_t* Row) { std::memcpy(Row, Line, size_t(Width)); }
void PlanesToBgr(const uint8_t* Line, size_t PlaneStride, int Width, uint8_t* Row) {
  RgbPlanesToBgr(Line, Line + PlaneStride, Line + 2 * PlaneStride, Row, 8, 3 * uint32_t(Width));
}
using TRowConverter = void (*)(const uint8_t* Line, size_t PlaneStride, int Width, uint8_t* Row);

// What the 128-byte header says, after the checks that need nothing else.
struct TPcxHeader {
  uint8_t Version = 0, Encoding = 0;
  TPixelFormat Format = pf1bit;
  int64_t Width = 0, Height = 0;
  uint8_t Planes = 0;
  int64_t BytesPerLine = 0;
  uint16_t PaletteKind = 0;
  const uint8_t* Colours16 = nullptr;  // the header's 16-colour palette
};

TPcxHeader ReadHeader(const uint8_t (&Bytes)[128]) {
  TByteReader R(Bytes, sizeof Bytes);
  TPcxHeader H;
  R.Skip(1);  // identifier, checked by the caller
  H.Version = R.U8();
  H.Encoding = R.U8();
  const uint8_t BitsPerPixel = R.U8();
  const int Left = R.U16LE(), Top = R.U16LE(), Right = R.U16LE(), Bottom = R.U16LE();
  R.Skip(4);  // resolution
  H.Colours16 = R.Take(48);
  R.Skip(1);
  H.Planes = R.U8();
  H.BytesPerLine = R.U16LE();
  H.PaletteKind = R.U16LE();

  if (BitsPerPixel == 1 && H.Planes == 1) H.Format = pf1bit;
  else if (BitsPerPixel == 1 && H.Planes == 4) H.Format = pf4bit;
  else if (BitsPerPixel == 8 && H.Planes == 1) H.Format = pf8bit;
  else if (BitsPerPixel == 8 && H.Planes == 3) H.Format = pf24bit;
  else throw Exception("PCX: wrong pixel format");
  if (Right < Left || Bottom < Top) throw Exception("PCX: invalid picture window.");
  H.Width = Right - Left + 1;
  H.Height = Bottom - Top + 1;
  return H;
}

// The palette of a 1-, 4- or 8-bit picture. An 8-bit picture's palette block is read from the
// end of the stream, which is left where it was.
TPalette ReadPalette(TStream& Stream, const TPcxHeader& H) {
  TPalette Colours;
  if (H.Version == 3 && H.Format != pf1bit) {
    for (const auto& C : kStandardColours) Colours.push_back({C[0], C[1], C[2], 0});
  } else if (H.Format == pf1bit) {
    Colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  } else if (H.Format == pf4bit) {
    for (int i = 0; i < 16; ++i)
      Colours.push_back(H.PaletteKind == 2
                            ? TPaletteEntry{uint8_t(16 * i), uint8_t(16 * i), uint8_t(16 * i), 0}
                            : TPaletteEntry{H.Colours16[3 * i], H.Colours16[3 * i + 1], H.Colours16[3 * i + 2], 0});
  } else {
    const int64_t Back = Stream.Position();
    Stream.SetPosition(Stream.Size() - kPaletteBlockSize);
    uint8_t Block[kPaletteBlockSize];
    Stream.ReadBuffer(Block, kPaletteBlockSize);
    Stream.SetPosition(Back);
    if (Block[0] == 12) {
      for (int i = 0; i < 256; ++i) Colours.push_back({Block[1 + 3 * i], Block[2 + 3 * i], Block[3 + 3 * i], 0});
    } else {
      // Neither the palette nor the grey kind: warn, and show the indices as greys.
      if (H.PaletteKind != 2) MessageBeep();
      Colours = GreyPalette();
    }
  }
  return Colours;
}

}  // namespace

void TPCXGraphic::SaveToStream(TStream&) {}

void TPCXGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  uint8_t Bytes[128] = {};
  const int64_t HeaderBytes = Stream.Read(Bytes, sizeof Bytes);
  if (HeaderBytes < 1 || (Bytes[0] != 10 && Bytes[0] != 205)) throw Exception("Not a PCX or SCR file.");
  if (HeaderBytes < int64_t(sizeof Bytes)) throw Exception("PCX: file shorter than its header.");
  const TPcxHeader H = ReadHeader(Bytes);
  int64_t DataSize = Stream.Size() - Stream.Position();
  // The palette block at the end is never pixel data, whether or not it is there.
  if (H.Format == pf8bit) DataSize -= kPaletteBlockSize;

  CheckPictureSize(H.Width, H.Height, PixelFormatBits(H.Format));
  // Every line expands to LineSize bytes, plane after plane.
  const int64_t LineSize = H.Planes * H.BytesPerLine;
  const int64_t Needed = H.Height * LineSize;
  // Data that cannot fill the picture is refused before anything of the picture's size is
  // allocated: a run of two bytes gives at most 63, a stored byte itself. Lines too short for
  // the width borrow from the next line, but the picture's own bytes must still come from the
  // data.
  const int64_t PlaneRow = (H.Width * (PixelFormatBits(H.Format) / H.Planes) + 7) / 8;
  const int64_t PictureBytes = H.Height * H.Planes * PlaneRow;
  const int64_t Room = H.Encoding == 1 ? DataSize / 2 * 63 + DataSize % 2 : DataSize;
  if (DataSize < 0 || Needed > Room || PictureBytes > Room) DataTooShort();
  if (Needed > kMaxPixelBytes) CheckPictureSize(LineSize, H.Height, 8);

  SetPixelFormat(H.Format);
  if (H.Format != pf24bit) SetPalette(ReadPalette(Stream, H));
  const int Width = H.Width, Height = H.Height;
  SetSize(Width, Height);

  // A line whose bytes per line are too few for the width lends its row the bytes of the lines
  // after it, and past the data's Needed bytes a row reads zeros. So the rows are built from a
  // window of the data that starts at the row's line and holds all it reaches; it moves on one
  // line per row, and only the new line is decoded into it.
  const size_t PlaneBytes = size_t(Width + 7) / 8;
  const int64_t RowReach = H.Format == pf1bit   ? int64_t(PlaneBytes)
                           : H.Format == pf4bit ? 3 * (LineSize / 4) + int64_t(PlaneBytes)
                           : H.Format == pf8bit ? Width
                                                : 2 * (LineSize / 3) + Width;
  const size_t Line = size_t(LineSize), WindowSize = size_t(std::max(LineSize, RowReach));
  std::vector<uint8_t> Window(WindowSize, 0);

  const std::vector<uint8_t> Packed = H.Encoding == 1 ? Stream.ReadBytes(DataSize) : std::vector<uint8_t>();
  TPCXRunReader Runs(Packed.data(), Packed.size());
  int64_t Left = Needed;  // data bytes not yet in the window
  const auto Fill = [&](uint8_t* Dest, size_t Count) {
    const size_t Take = size_t(std::min<int64_t>(int64_t(Count), Left));
    if (H.Encoding != 1) Stream.ReadBuffer(Dest, int64_t(Take));
    else if (Runs.Read(Dest, Take) < Take) DataTooShort();
    std::memset(Dest + Take, 0, Count - Take);
    Left -= int64_t(Take);
  };

  const TRowConverter Convert = H.Format == pf1bit   ? CopyOneBitRow
                                : H.Format == pf4bit ? PlanesToNibbles
                                : H.Format == pf8bit ? CopyByteRow
                                                     : PlanesToBgr;
  const size_t PlaneStride = H.Format == pf4bit ? Line / 4 : H.Format == pf24bit ? Line / 3 : 0;

  Fill(Window.data(), WindowSize);
  for (int y = 0; y < Height; ++y) {
    if (y > 0 && Line > 0) {
      std::memmove(Window.data(), Window.data() + Line, WindowSize - Line);
      Fill(Window.data() + WindowSize - Line, Line);
    }
    Convert(Window.data(), PlaneStride, Width, ScanLine(y));
  }
}

}  // namespace kw
