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
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TGIFGraphic, TBitmap)

namespace {

uint16_t Le16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }

// Reads a colour table of 2 shl (Flags and 7) entries into the palette from entry 0 and returns
// the number of entries. The table must be there completely.
size_t ReadColourTable(TStream& Stream, uint8_t Flags, TPalette& Colours) {
  const size_t Count = size_t(2) << (Flags & 7);
  uint8_t Rgb[3 * 256];
  Stream.ReadBuffer(Rgb, int64_t(3 * Count));
  for (size_t i = 0; i < Count; ++i) Colours[i] = {Rgb[3 * i], Rgb[3 * i + 1], Rgb[3 * i + 2], 0};
  return Count;
}

uint8_t ReadByte(TStream& Stream) {
  uint8_t B;
  Stream.ReadBuffer(&B, 1);
  return B;
}

// Skips sub-blocks up to and including the terminating size byte 0.
void SkipSubBlocks(TStream& Stream) {
  while (uint8_t Size = ReadByte(Stream)) Stream.Seek(Size, TSeekOrigin::soCurrent);
}

// Joins the image's sub-blocks into one buffer: first the sizes are summed, so the buffer is
// allocated once at its final size, then the bytes are gathered. A stream that ends early
// gives what is there.
std::vector<uint8_t> GatherImageData(TStream& Stream) {
  const int64_t Start = Stream.Position();
  int64_t Total = 0;
  uint8_t Size;
  while (Stream.Read(&Size, 1) == 1 && Size != 0) {
    Total += Size;
    Stream.Seek(Size, TSeekOrigin::soCurrent);
  }
  std::vector<uint8_t> Packed(static_cast<size_t>(std::min(Total, Stream.Size())));
  Stream.SetPosition(Start);
  size_t Filled = 0;
  while (Stream.Read(&Size, 1) == 1 && Size != 0) {
    const int64_t Want = std::min<int64_t>(Size, int64_t(Packed.size() - Filled));
    const int64_t Got = Stream.Read(Packed.data() + Filled, Want);
    Filled += static_cast<size_t>(Got);
    if (Got < Size) break;
  }
  Packed.resize(Filled);
  return Packed;
}

}  // namespace

void TGIFGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  SetPixelFormat(pf8bit);

  uint8_t Signature[6];
  Stream.ReadBuffer(Signature, sizeof Signature);
  if (std::toupper(Signature[0]) != 'G' || std::toupper(Signature[1]) != 'I' || std::toupper(Signature[2]) != 'F')
    throw Exception("Not a valid GIF file.");

  uint8_t Screen[7];
  Stream.ReadBuffer(Screen, sizeof Screen);
  TPalette Colours(256);
  if (Screen[4] & 0x80) {
    const size_t Count = ReadColourTable(Stream, Screen[4], Colours);
    SetPalette(TPalette(Colours.begin(), Colours.begin() + Count));
  }

  for (;;) {
    const uint8_t Introducer = ReadByte(Stream);
    if (Introducer == 0x2C) break;       // ","  image
    if (Introducer == 0x3B) return;      // ";"  trailer before any image: an empty picture
    if (Introducer == 0x21) {            // "!"  extension: label, then sub-blocks
      ReadByte(Stream);
      SkipSubBlocks(Stream);
    }
    // any other byte is skipped
  }

  uint8_t Descriptor[9];
  Stream.ReadBuffer(Descriptor, sizeof Descriptor);
  int Width = Le16(Descriptor + 4), Height = Le16(Descriptor + 6);
  if (Width == 0) Width = Le16(Screen);
  if (Height == 0) Height = Le16(Screen + 2);
  const uint8_t Flags = Descriptor[8];
  if (Flags & 0x80) {
    const size_t Count = ReadColourTable(Stream, Flags, Colours);
    SetPalette(TPalette(Colours.begin(), Colours.begin() + Count));
  }

  TGIFLZW Decoder;
  Decoder.SetInitialCodeSize(ReadByte(Stream));
  const std::vector<uint8_t> Packed = GatherImageData(Stream);

  SetSize(Width, Height);  // refuses pictures that are too large; new pixels are index 0
  const int64_t PixelCount = int64_t(Width) * Height;
  if (PixelCount == 0) return;
  const uint8_t* Source = Packed.data();
  const int32_t PackedSize = static_cast<int32_t>(std::min<size_t>(Packed.size(), INT32_MAX));
  if (!(Flags & 0x40)) {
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
    if (Height > 0) std::memset(Pixels + Width, 0, Stride - size_t(Width));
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
