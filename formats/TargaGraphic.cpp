// Targa reader and writer. The file layout and its reading are shared with the Targa unit
// (formats/TargaCore.h); this class keeps the pixels as stored:
//   pixels      rows of 8 (palette index), 15/16 (a word with 5 bits each of blue, green, red),
//               24 or 32 bit pixels, which are the bitmap's own layouts, raw or in run-length
//               packets
#include "formats/TargaGraphic.h"

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/TargaRuns.h"
#include "formats/TargaCore.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TTargaGraphic, TBitmap)

namespace {

constexpr uint8_t kDepths[] = {8, 15, 16, 24, 32};
// The palette has as many entries as reach the colour map's last one; grey pictures take the
// grey ramp; run-length data that ends early leaves the rest of the picture white.
constexpr TTargaOptions kOptions{.Depths = kDepths};

}  // namespace

void TTargaGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  const TTargaHeader H = ReadTargaHeader(Stream);
  FImageID = ReadTargaID(Stream, H);
  // Image type 0 holds no picture at all, and the other types (Huffman-packed among them) hold
  // data we cannot decode: a blank picture of the header's size would be reported as converted.
  if (H.ImageType == 0) throw Exception("Targa: the file holds no image data");
  if (!H.Uncompressed() && !H.RunLength())
    throw Exception("Targa: image type " + std::to_string(H.ImageType) + " is not supported");
  // No pixel layout for other depths.
  if (!TargaDepthAccepted(H, kOptions)) throw Exception("Targa: invalid image");
  ReadTargaPicture(Stream, H, *this, kOptions);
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
  TTargaHeader Header;
  Header.IDLength = uint8_t(ID.size());
  Header.ColorMapType = BPP == 1 ? 1 : 0;
  Header.ImageType = uint8_t(BPP == 1 ? (Compressed ? 9 : 1) : (Compressed ? 10 : 2));
  Header.MapLength = 256;  // also when no map follows
  Header.EntrySize = 24;
  Header.Width = W;
  Header.Height = H;
  Header.Depth = uint8_t(8 * BPP);
  Header.Descriptor = 0x20;
  auto Put = [&](const void* Data, int64_t Count) {
    if (Stream.Write(Data, Count) != Count) throw Exception("Targa: could not write image data");
  };
  Put(TargaHeaderBytes(Header).data(), kTargaHeaderSize);
  Put(ID.data(), int64_t(ID.size()));
  if (BPP == 1) Put(TargaColourMapBytes(Picture->Palette()).data(), 768);
  const int64_t RowBytes = int64_t(W) * BPP;
  std::vector<uint8_t> Buffer(size_t(int64_t(W) * (BPP + 1)));
  for (int r = 0; r < H; ++r) {
    const uint8_t* Row = Picture->ScanLine(r);
    if (Compressed) Put(Buffer.data(), PackTargaRuns(Row, Buffer.data(), W, BPP));
    else Put(Row, RowBytes);
  }
}

}  // namespace kw
