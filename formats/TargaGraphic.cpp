// Targa reader and writer. Layout (16-bit numbers little-endian):
//   header      18 bytes: ID length, colour-map type, image type (1-3 raw, 9-11 run-length;
//               3 and 11 grey), first map index, map length, map entry size, origin, width,
//               height, pixel depth, descriptor (bit 5: the first stored row is the top row)
//   ID          ID-length bytes
//   colour map  map length entries of 24 bits (blue, green, red), 32 bits (blue, green, red,
//               unused) or 16 bits (a word with 5 bits each of blue, green, red)
//   pixels      rows of 8 (palette index), 15/16 (such a word), 24 or 32 bit pixels, which are
//               the bitmap's own layouts, raw or in run-length packets
// Packets never carry over from one row to the next: each row is unpacked on its own and the
// next row starts right after the last packet that this row needed.
#include "formats/TargaGraphic.h"

#include <algorithm>
#include <vector>

#include "codecs/TargaRuns.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TTargaGraphic, TBitmap)

namespace {

[[noreturn]] void InvalidImage() { throw Exception("Targa: invalid image"); }

uint16_t U16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }

// Entries of the colour map, as the reader takes them (anything but 24 and 32 bits as words).
uint32_t MapEntryBytes(uint8_t EntrySize) { return EntrySize == 24 ? 3 : EntrySize == 32 ? 4 : 2; }

TPalette ReadColourMap(TStream& Stream, uint32_t Length, uint8_t EntrySize) {
  const uint32_t EntryBytes = MapEntryBytes(EntrySize);
  const std::vector<uint8_t> Map = Stream.ReadBytes(int64_t(Length) * EntryBytes);
  // Entries are placed from index 0 whatever the first index says; more than 256 are dropped.
  TPalette Palette(std::min<uint32_t>(Length, 256));
  for (size_t i = 0; i < Palette.size(); ++i) {
    const uint8_t* P = &Map[i * EntryBytes];
    if (EntryBytes >= 3) {
      Palette[i] = {P[2], P[1], P[0], 0};
    } else {
      uint16_t W = U16(P);
      Palette[i] = {uint8_t(((W >> 10) & 31) * 8), uint8_t(((W >> 5) & 31) * 8), uint8_t((W & 31) * 8), 0};
    }
  }
  return Palette;
}

}  // namespace

void TTargaGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  uint8_t Header[18];
  Stream.ReadBuffer(Header, 18);
  const uint8_t IDLength = Header[0], MapType = Header[1], ImageType = Header[2];
  const uint16_t MapLength = U16(Header + 5);
  const uint8_t MapEntrySize = Header[7];
  const uint16_t Width = U16(Header + 12), Height = U16(Header + 14);
  const uint8_t Depth = Header[16];
  const bool TopDown = Header[17] & 0x20;
  const bool Raw = ImageType >= 1 && ImageType <= 3;
  const bool Packed = ImageType >= 9 && ImageType <= 11;
  const bool Grey = ImageType == 3 || ImageType == 11;

  FImageID.assign(IDLength, '\0');
  if (IDLength) Stream.ReadBuffer(FImageID.data(), IDLength);

  uint32_t BytesPerPixel = 0;
  switch (Depth) {
    case 8: SetPixelFormat(pf8bit), BytesPerPixel = 1; break;
    case 15:
    case 16: SetPixelFormat(pf15bit), BytesPerPixel = 2; break;
    case 24: SetPixelFormat(pf24bit), BytesPerPixel = 3; break;
    case 32: SetPixelFormat(pf32bit), BytesPerPixel = 4; break;
    default:
      // No pixel layout for other depths: refused wherever pixels would be read.
      if (Raw || Packed) InvalidImage();
  }

  if (MapType == 1 || Grey) {
    TPalette Palette;
    if (Grey) {
      Palette = GreyPalette();
      // A map in a grey picture is not used, but its bytes come before the pixels.
      if (MapType == 1) Stream.Seek(int64_t(MapLength) * MapEntryBytes(MapEntrySize), TSeekOrigin::soCurrent);
    } else {
      Palette = ReadColourMap(Stream, MapLength, MapEntrySize);
    }
    if (PixelFormat() == pf8bit) SetPalette(std::move(Palette));
  }

  SetSize(Width, Height);  // refuses pictures too large for memory
  if (!BytesPerPixel || Width == 0 || Height == 0 || !(Raw || Packed)) return;

  const int64_t RowBytes = int64_t(Width) * BytesPerPixel;
  auto RowOf = [&](int k) { return TopDown ? k : Height - 1 - k; };
  if (Raw) {
    for (int k = 0; k < Height; ++k)
      if (Stream.Read(ScanLine(RowOf(k)), RowBytes) < RowBytes) InvalidImage();
    return;
  }
  // Twice the row length holds a row of one-pixel packets at 8 bits per pixel.
  std::vector<uint8_t> Work(size_t(2 * RowBytes));
  for (int k = 0; k < Height; ++k) {
    const int64_t RowStart = Stream.Position();
    const int64_t Got = Stream.Read(Work.data(), int64_t(Work.size()));
    const uint32_t Used = UnpackTargaRuns(Work.data(), ScanLine(RowOf(k)), uint32_t(RowBytes), Depth, uint32_t(Got));
    Stream.SetPosition(RowStart + Used);
  }
}

void TTargaGraphic::SaveToStream(TStream& Stream, bool Compressed) {
  if (Empty()) return;
  if (Width() > 65535 || Height() > 65535) throw Exception("Targa: image too large (at most 65535 x 65535 pixels)");
  // 1- and 4-bit pictures are turned into 8-bit ones (the picture itself changes, as it
  // always has); 16-bit (5-6-5) pixels are written as the 5-5-5 words a Targa file holds.
  if (PixelFormat() == pf1bit || PixelFormat() == pf4bit) SetPixelFormat(pf8bit);
  const TBitmap* Picture = this;
  TBitmap Converted;
  TPixelFormat Format = PixelFormat();
  if (Format == pf16bit) {
    Converted = *this;
    Converted.SetPixelFormat(pf15bit);
    Picture = &Converted;
    Format = pf15bit;
  }
  const uint32_t BPP = Format == pf8bit ? 1 : Format == pf15bit ? 2 : Format == pf32bit ? 4 : 3;

  const std::string ID = FImageID.substr(0, 255);
  const uint16_t W = uint16_t(Width()), H = uint16_t(Height());
  const uint8_t Header[18] = {uint8_t(ID.size()),
                              uint8_t(BPP == 1 ? 1 : 0),
                              uint8_t(BPP == 1 ? (Compressed ? 9 : 1) : (Compressed ? 10 : 2)),
                              0, 0,
                              0, 1,  // colour-map length 256, also when no map follows
                              24,
                              0, 0, 0, 0,
                              uint8_t(W), uint8_t(W >> 8), uint8_t(H), uint8_t(H >> 8),
                              uint8_t(8 * BPP),
                              0x20};
  auto Put = [&](const void* Data, int64_t Count) {
    if (Stream.Write(Data, Count) != Count) throw Exception("Targa: could not write image data");
  };
  Put(Header, 18);
  Put(ID.data(), int64_t(ID.size()));
  if (BPP == 1) {
    uint8_t Map[768] = {};
    const TPalette& Palette = Picture->Palette();
    for (size_t i = 0; i < std::min<size_t>(Palette.size(), 256); ++i) {
      Map[3 * i] = Palette[i].peBlue, Map[3 * i + 1] = Palette[i].peGreen, Map[3 * i + 2] = Palette[i].peRed;
    }
    Put(Map, 768);
  }
  const int64_t RowBytes = int64_t(W) * BPP;
  std::vector<uint8_t> Buffer(size_t(int64_t(W) * (BPP + 1)));
  for (int r = 0; r < H; ++r) {
    const uint8_t* Row = Picture->ScanLine(r);
    if (Compressed) Put(Buffer.data(), PackTargaRuns(Row, Buffer.data(), W, BPP));
    else Put(Row, RowBytes);
  }
}

}  // namespace kw
