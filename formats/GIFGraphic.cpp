// GIF layout, as far as it is read here (16-bit numbers little-endian):
//   "GIF87a"/"GIF89a"    signature (the first three bytes, any case) and version
//   screen descriptor    width, height, flags (bit 7: global colour table, bits 0-2: its size),
//                        background index, aspect ratio
//   global colour table  2 shl size entries of red, green, blue
//   blocks               "!" label sub-blocks... (extension), "," (image), ";" (trailer)
//   image descriptor     left, top, width, height, flags (bit 7: local table, bit 6: interlaced)
//   local colour table   as the global one
//   LZW minimum code size, then the image data as sub-blocks (size byte, bytes) up to a size 0
//   graphic control     "!" 0xF9, one sub-block of 4 bytes: flags (bit 0: transparent index
//   extension           given), delay (16 bit), transparent index; it applies to the next image
//
// The picture is the logical screen with the first image at its position (a screen too small
// for the image grows to hold it). The image's transparent index stays the picture's transparent
// index, and the screen around the image is transparent too; targets without transparency show
// it white. Without a transparent index the screen around the image is white.
#include "formats/GIFGraphic.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <span>
#include <vector>

#include "codecs/GIFLZW.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TGIFGraphic, TBitmap)

namespace {

constexpr uint8_t kImageIntroducer = 0x2C, kExtensionIntroducer = 0x21, kTrailer = 0x3B, kGraphicControl = 0xF9;
constexpr TPaletteEntry kWhite = {255, 255, 255, 0};

// What the blocks up to the first image's data say.
struct TGifHeader {
  int ScreenWidth = 0, ScreenHeight = 0;
  TPalette Global;  // empty when the file has none
  int Transparent = -1;  // the first image's transparent index, -1 for none
  bool HasImage = false;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  TPalette Local;  // empty when the image has none
  uint8_t MinCodeSize = 0;
};

// A colour table of 2 shl (Flags and 7) entries; the table must be there completely.
TPalette ReadColourTable(TByteReader& R, uint8_t Flags) {
  const size_t Count = size_t(2) << (Flags & 7);
  const uint8_t* Rgb = R.Take(3 * Count);
  TPalette Colours(Count);
  for (size_t i = 0; i < Count; ++i) Colours[i] = {Rgb[3 * i], Rgb[3 * i + 1], Rgb[3 * i + 2], 0};
  return Colours;
}

// Skips sub-blocks up to and including the terminating size byte 0.
void SkipSubBlocks(TByteReader& R) {
  while (uint8_t Size = R.U8()) R.Skip(Size);
}

// Signature, screen, global table, the blocks before the first image, its descriptor, local
// table and minimum code size. Leaves R at the image's first sub-block.
TGifHeader ReadHeader(TByteReader& R) {
  TGifHeader H;
  const uint8_t* Signature = R.Take(6);
  if (std::toupper(Signature[0]) != 'G' || std::toupper(Signature[1]) != 'I' || std::toupper(Signature[2]) != 'F')
    throw Exception("Not a valid GIF file.");
  TByteReader Screen = R.Sub(7);
  H.ScreenWidth = Screen.U16LE();
  H.ScreenHeight = Screen.U16LE();
  const uint8_t ScreenFlags = Screen.U8();
  if (ScreenFlags & 0x80) H.Global = ReadColourTable(R, ScreenFlags);

  for (;;) {
    const uint8_t Introducer = R.U8();
    if (Introducer == kImageIntroducer) break;
    if (Introducer == kTrailer) return H;  // no image: an empty picture
    if (Introducer == kExtensionIntroducer) {
      const uint8_t Label = R.U8();
      if (Label == kGraphicControl) {
        TByteReader Control = R;
        if (Control.U8() >= 4) {
          const uint8_t Flags = Control.U8();
          Control.Skip(2);  // delay
          const uint8_t Index = Control.U8();
          H.Transparent = Flags & 1 ? Index : -1;
        }
      }
      SkipSubBlocks(R);
    }
    // any other byte is skipped
  }

  H.HasImage = true;
  TByteReader Descriptor = R.Sub(9);
  H.Left = Descriptor.U16LE();
  H.Top = Descriptor.U16LE();
  H.Width = Descriptor.U16LE();
  H.Height = Descriptor.U16LE();
  const uint8_t Flags = Descriptor.U8();
  if (H.Width == 0) H.Width = H.ScreenWidth;
  if (H.Height == 0) H.Height = H.ScreenHeight;
  H.Interlaced = Flags & 0x40;
  if (Flags & 0x80) H.Local = ReadColourTable(R, Flags);
  H.MinCodeSize = R.U8();
  return H;
}

// Joins the image's sub-blocks into one buffer, allocated once at its final size. Data that
// ends early, even inside a block, gives what is there.
std::vector<uint8_t> GatherImageData(TByteReader& R) {
  size_t Total = 0;
  for (TByteReader Scan = R; !Scan.AtEnd();) {
    const size_t Size = std::min<size_t>(Scan.U8(), Scan.Remaining());
    if (Size == 0) break;
    Total += Size;
    Scan.Skip(Size);
  }
  std::vector<uint8_t> Packed;
  Packed.reserve(Total);
  while (!R.AtEnd()) {
    const size_t Size = std::min<size_t>(R.U8(), R.Remaining());
    if (Size == 0) break;
    const uint8_t* Block = R.Take(Size);
    Packed.insert(Packed.end(), Block, Block + Size);
  }
  return Packed;
}

// The most bytes LZW data of PackedSize bytes can expand to. Its codes are at least
// MinCodeSize + 1 bits wide, and the k-th code yields at most k bytes (each new table entry is
// one byte longer than an older one) and never more than the 4096 bytes of the longest string
// the table can hold.
uint64_t MaxLzwOutput(uint64_t PackedSize, int MinCodeSize) {
  constexpr uint64_t kLongest = 4096;
  const uint64_t Codes = PackedSize * 8 / uint64_t(MinCodeSize + 1);
  if (Codes <= kLongest) return Codes * (Codes + 1) / 2;
  return kLongest * (kLongest + 1) / 2 + (Codes - kLongest) * kLongest;
}

// The index of a white palette entry, added when there is room; -1 when the palette is full
// without one.
int WhiteIndex(TPalette& Colours) {
  for (size_t i = 0; i < Colours.size(); ++i)
    if (Colours[i] == kWhite) return int(i);
  if (Colours.size() >= 256) return -1;
  Colours.push_back(kWhite);
  return int(Colours.size() - 1);
}

// Palette indices to blue, green, red through a table made once per picture.
void WidenRow(const uint8_t* Indices, int Width, const std::array<uint8_t, 3 * 256>& Bgr, uint8_t* Out) {
  for (int x = 0; x < Width; ++x, Out += 3) {
    const uint8_t* C = &Bgr[3 * size_t(Indices[x])];
    Out[0] = C[0], Out[1] = C[1], Out[2] = C[2];
  }
}

}  // namespace

void TGIFGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  SetPixelFormat(pf8bit);

  const int64_t Start = Stream.Position();
  const std::vector<uint8_t> File = Stream.ReadBytes(Stream.Remaining());
  TByteReader R(File);
  const TGifHeader H = ReadHeader(R);
  if (!H.Global.empty()) SetPalette(H.Global);
  if (!H.HasImage) {
    Stream.SetPosition(Start + int64_t(R.Pos()));
    return;
  }

  TGIFLZW Decoder;
  Decoder.SetInitialCodeSize(H.MinCodeSize);
  const std::vector<uint8_t> Packed = GatherImageData(R);
  Stream.SetPosition(Start + int64_t(R.Pos()));

  // The screen holds the image; data that cannot fill the image is refused before anything of
  // the picture's size is allocated (a large screen is checked more closely below): a few
  // bytes of image on a huge white screen would take seconds to allocate.
  const int Width = H.Width, Height = H.Height;
  const int64_t PixelCount = int64_t(Width) * Height;
  const int64_t ScreenWidth = std::max<int64_t>(H.ScreenWidth, int64_t(H.Left) + Width);
  const int64_t ScreenHeight = std::max<int64_t>(H.ScreenHeight, int64_t(H.Top) + Height);
  CheckPictureSize(ScreenWidth, ScreenHeight, 8);
  if (uint64_t(PixelCount) > MaxLzwOutput(Packed.size(), H.MinCodeSize))
    throw Exception("GIF: image data too short for the picture.");

  // A file without colour tables keeps the bitmap's default palette. A transparent index past
  // the table gets an entry of its own.
  TPalette Colours = !H.Local.empty() ? H.Local : !H.Global.empty() ? H.Global : Palette();
  if (H.Transparent >= 0 && Colours.size() <= size_t(H.Transparent)) Colours.resize(size_t(H.Transparent) + 1);
  const bool Covers = H.Left == 0 && H.Top == 0 && Width == ScreenWidth && Height == ScreenHeight;
  // The index that fills the screen around the image.
  const int Background = Covers ? 0 : H.Transparent >= 0 ? H.Transparent : WhiteIndex(Colours);
  // A palette full without white makes the picture 24-bit: the image's rows widened through
  // the palette on a white screen (the rows' padding stays 0).
  const bool Wide = Background < 0;
  // A large picture must really be given by its data: at least a sixteenth of the screen (a
  // cut file keeps loading), counted from the image's string lengths before anything of the
  // screen's size is allocated. The screen around the image is never given by the data.
  const bool Large = kw::BytesPerScanLine(ScreenWidth, Wide ? 24 : 8) * ScreenHeight > kUnfilledPictureBytes;
  if (Large && Decoder.CountOutput(Packed.data(), Packed.size(), size_t(PixelCount)) * 16 < uint64_t(ScreenWidth * ScreenHeight))
    throw Exception("GIF: image data too short for the picture.");
  if (Wide) SetPixelFormat(pf24bit);
  else SetPalette(Colours);
  SetSize(int(ScreenWidth), int(ScreenHeight));
  Metadata().TransparentIndex = H.Transparent;
  const size_t Stride = static_cast<size_t>(BytesPerScanLine());
  if (Wide && Stride > 3 * size_t(ScreenWidth))
    for (int y = 0; y < ScreenHeight; ++y) std::memset(ScanLine(y) + 3 * ScreenWidth, 0, Stride - 3 * size_t(ScreenWidth));
  if (PixelCount == 0) {  // a screen without an image: all background
    if (!Wide && !Covers) std::memset(Bits(), Background, Stride * size_t(ScreenHeight));
    return;
  }
  const uint8_t* Source = Packed.data();
  const int32_t PackedSize = static_cast<int32_t>(std::min<size_t>(Packed.size(), INT32_MAX));
  if (Covers && !H.Interlaced) {
    // Rows in order: decode into the bitmap's own buffer, then move each row to its place,
    // from the bottom up so that no row overwrites one not yet moved.
    uint8_t* Pixels = Bits();
    Decoder.Decode(Source, Pixels, PackedSize, static_cast<int32_t>(PixelCount));
    // Pixels the data does not give are 0 (the decoder leaves what follows its output alone).
    const size_t Given = Decoder.Result().Written;
    std::memset(Pixels + Given, 0, static_cast<size_t>(PixelCount) - Given);
    if (Stride == size_t(Width)) return;  // the rows are already in place
    for (size_t y = size_t(Height); y-- > 1;) {
      std::memmove(Pixels + y * Stride, Pixels + y * size_t(Width), size_t(Width));
      std::memset(Pixels + y * Stride + Width, 0, Stride - size_t(Width));
    }
    std::memset(Pixels + Width, 0, Stride - size_t(Width));
    return;
  }

  // Otherwise decode into a buffer, then copy each row to its place on the screen.
  // Interlaced rows come as 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
  std::vector<uint8_t> Pixels(static_cast<size_t>(PixelCount), 0);
  Decoder.Decode(Source, Pixels.data(), PackedSize, static_cast<int32_t>(PixelCount));
  std::array<uint8_t, 3 * 256> Bgr{};
  if (Wide) {
    for (size_t i = 0; i < std::min<size_t>(Colours.size(), 256); ++i)
      Bgr[3 * i] = Colours[i].peBlue, Bgr[3 * i + 1] = Colours[i].peGreen, Bgr[3 * i + 2] = Colours[i].peRed;
  } else {
    std::memset(Bits(), Background, Stride * size_t(ScreenHeight));
  }
  static constexpr int kInterlaced[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  static constexpr int kInOrder[1][2] = {{0, 1}};
  const auto Passes = H.Interlaced ? std::span<const int[2]>(kInterlaced) : std::span<const int[2]>(kInOrder);
  const uint8_t* Row = Pixels.data();
  for (const auto& [First, Step] : Passes)
    for (int y = First; y < Height; y += Step, Row += Width) {
      uint8_t* Dest = ScanLine(H.Top + y);
      if (Wide) WidenRow(Row, Width, Bgr, Dest + 3 * size_t(H.Left));
      else std::memcpy(Dest + H.Left, Row, size_t(Width));
    }
}

}  // namespace kw
