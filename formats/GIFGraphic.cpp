// GIF layout, as far as it is read here (16-bit numbers little-endian):
//   "GIF87a"/"GIF89a"    signature (the first three bytes, any case) and version
//   screen descriptor    width, height, flags (bit 7: global colour table, bits 0-2: its size),
//                        background index, aspect ratio
//   global colour table  2 shl size entries of red, green, blue
//   blocks               "!" label sub-blocks... (extension), "," (image), ";" (trailer)
//   image descriptor     left, top, width, height, flags (bit 7: local table, bit 6: interlaced)
//   local colour table   as the global one
//   LZW minimum code size, then the image data as sub-blocks (size byte, bytes) up to a size 0
#include "formats/GIFGraphic.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "codecs/GIFLZW.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TGIFGraphic, TBitmap)

namespace {

constexpr uint8_t kImageIntroducer = 0x2C, kExtensionIntroducer = 0x21, kTrailer = 0x3B;

// What the blocks up to the first image's data say.
struct TGifHeader {
  int ScreenWidth = 0, ScreenHeight = 0;
  TPalette Global;  // empty when the file has none
  bool HasImage = false;
  int Width = 0, Height = 0;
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
      R.U8();  // label
      SkipSubBlocks(R);
    }
    // any other byte is skipped
  }

  H.HasImage = true;
  TByteReader Descriptor = R.Sub(9);
  Descriptor.Skip(4);  // left, top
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
  if (!H.Local.empty()) SetPalette(H.Local);

  TGIFLZW Decoder;
  Decoder.SetInitialCodeSize(H.MinCodeSize);
  const std::vector<uint8_t> Packed = GatherImageData(R);
  Stream.SetPosition(Start + int64_t(R.Pos()));

  const int Width = H.Width, Height = H.Height;
  SetSize(Width, Height);  // refuses pictures that are too large
  const int64_t PixelCount = int64_t(Width) * Height;
  if (PixelCount == 0) return;
  const uint8_t* Source = Packed.data();
  const int32_t PackedSize = static_cast<int32_t>(std::min<size_t>(Packed.size(), INT32_MAX));
  if (!H.Interlaced) {
    // Rows in order: decode into the bitmap's own buffer, then move each row to its place,
    // from the bottom up so that no row overwrites one not yet moved.
    uint8_t* Pixels = Bits();
    std::memset(Pixels, 0, static_cast<size_t>(PixelCount));
    Decoder.Decode(Source, Pixels, PackedSize, static_cast<int32_t>(PixelCount));
    const size_t Stride = static_cast<size_t>(BytesPerScanLine());
    for (size_t y = size_t(Height); y-- > 1;) {
      std::memmove(Pixels + y * Stride, Pixels + y * size_t(Width), size_t(Width));
      std::memset(Pixels + y * Stride + Width, 0, Stride - size_t(Width));
    }
    std::memset(Pixels + Width, 0, Stride - size_t(Width));
    return;
  }

  // Interlaced: rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
  std::vector<uint8_t> Pixels(static_cast<size_t>(PixelCount), 0);
  Decoder.Decode(Source, Pixels.data(), PackedSize, static_cast<int32_t>(PixelCount));
  static constexpr int Passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  const uint8_t* Row = Pixels.data();
  for (const auto& [First, Step] : Passes)
    for (int y = First; y < Height; y += Step, Row += Width) std::memcpy(ScanLine(y), Row, size_t(Width));
}

}  // namespace kw
