#include "formats/TargaCore.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/TargaRuns.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"
#include "platform/PixelRows.h"

namespace kw {

namespace {

[[noreturn]] void InvalidImage() { throw Exception("Targa: invalid image"); }

// Bytes of one colour-map entry: 24 and 32 bits as such, anything else as 16-bit words.
uint32_t MapEntryBytes(uint8_t EntrySize) { return EntrySize == 24 ? 3 : EntrySize == 32 ? 4 : 2; }

// Bytes of one stored value: a pixel, or eight pixels of a 1-bit picture.
uint32_t ValueBytes(uint8_t Depth) { return Depth == 1 ? 1 : TargaPixelBytes(Depth); }

// Bytes of one stored row.
size_t StoredRowBytes(const TTargaHeader& H) {
  return H.Depth == 1 ? (size_t(H.Width) + 7) / 8 : size_t(H.Width) * TargaPixelBytes(H.Depth);
}

}  // namespace

TPixelFormat TargaPixelFormat(uint8_t Depth, bool Widen) {
  if (Widen) return Depth == 1 ? pf1bit : Depth == 8 ? pf8bit : pf24bit;
  switch (Depth) {
    case 8: return pf8bit;
    case 15:
    case 16: return pf15bit;
    case 24: return pf24bit;
    default: return pf32bit;
  }
}

namespace {

TPaletteEntry FromWord(uint16_t W) {
  uint8_t Bgr[3];
  Word555ToBgr(W, Bgr);
  return {Bgr[2], Bgr[1], Bgr[0], 0};
}

TPalette ReadColourMap(TStream& Stream, const TTargaHeader& H, bool FullPalette) {
  const uint32_t EntryBytes = MapEntryBytes(H.EntrySize);
  const std::vector<uint8_t> Map = Stream.ReadBytes(int64_t(H.MapLength) * EntryBytes);
  TByteReader In(Map);
  // Entry i of the map is palette index first + i; entries that would land past index 255 are
  // read and dropped.
  const size_t First = H.FirstEntry;
  TPalette Palette(FullPalette ? 256 : std::min<size_t>(First + H.MapLength, 256));
  for (size_t i = First; i < First + H.MapLength; ++i) {
    const TPaletteEntry E = EntryBytes == 2 ? FromWord(In.U16LE()) : [&] {
      const uint8_t* P = In.Take(EntryBytes);
      return TPaletteEntry{P[2], P[1], P[0], 0};
    }();
    if (i < Palette.size()) Palette[i] = E;
  }
  return Palette;
}

// The stored rows one after the other, raw or unpacked from their packets, read through one
// buffer; the packets form one sequence over all rows. Finish leaves the stream right after the
// last byte used.
class TRowSource {
public:
  TRowSource(TStream& Stream, const TTargaHeader& H) : FStream(Stream), FRunLength(H.RunLength()) {
    FDecoder.SetPixelBytes(ValueBytes(H.Depth));
    if (FRunLength) FBuffer.resize(1 << 16);
  }

  // Fills Count bytes at Dest with the next row; returns how many the data had.
  size_t Next(uint8_t* Dest, size_t Count) {
    if (!FRunLength) {
      // Straight from the stream.
      const int64_t Have = std::min(int64_t(Count), FStream.Remaining());
      FStream.ReadBuffer(Dest, Have);
      return size_t(Have);
    }
    size_t Done = 0;
    for (;;) {
      const TDecodeResult R = FDecoder.Decode({FBuffer.data() + FPos, FEnd - FPos}, {Dest + Done, Count - Done});
      FPos += R.Consumed;
      Done += R.Written;
      if (!R.InputEnded || !Refill()) break;
    }
    return Done;
  }

  void Finish() {
    if (FEnd > FPos) FStream.Seek(-int64_t(FEnd - FPos), TSeekOrigin::soCurrent);
    FPos = FEnd = 0;
  }

private:
  // Moves what is left to the front and reads more behind it; false at the end of the data.
  bool Refill() {
    std::memmove(FBuffer.data(), FBuffer.data() + FPos, FEnd - FPos);
    FEnd -= FPos;
    FPos = 0;
    const int64_t Got = FStream.Read(FBuffer.data() + FEnd, int64_t(FBuffer.size() - FEnd));
    if (Got <= 0) return false;
    FEnd += size_t(Got);
    return true;
  }

  TStream& FStream;
  const bool FRunLength;
  TTargaRLE FDecoder;
  std::vector<uint8_t> FBuffer;
  size_t FPos = 0, FEnd = 0;
};

// A stored row (Raw) into the bitmap's row: 1-bit and 8-bit values as they are, 16-bit words
// widened to blue, green, red (grey pictures: grey and alpha bytes), 32-bit pixels without their
// fourth byte; reversed for pictures stored right to left.
void WidenRow(const uint8_t* Raw, const TTargaHeader& H, bool Mirror, uint8_t* Dst) {
  const size_t W = H.Width;
  switch (H.Depth) {
    case 1:
      if (!Mirror) {
        std::memcpy(Dst, Raw, (W + 7) / 8);
      } else {
        std::memset(Dst, 0, (W + 7) / 8);
        for (size_t x = 0; x < W; ++x) {
          const size_t s = W - 1 - x;
          if ((Raw[s >> 3] >> (7 - (s & 7))) & 1) Dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
      }
      return;
    case 8:
      std::memcpy(Dst, Raw, W);
      if (Mirror) std::reverse(Dst, Dst + W);
      return;
    case 16:
      for (size_t x = 0; x < W; ++x) {
        uint8_t* O = Dst + 3 * x;
        if (H.Grey()) {
          O[0] = O[1] = O[2] = Raw[2 * x];
        } else {
          Word555ToBgr(unsigned(Raw[2 * x] | Raw[2 * x + 1] << 8), O);
        }
      }
      break;
    case 24: std::memcpy(Dst, Raw, W * 3); break;
    case 32:
      for (size_t x = 0; x < W; ++x) std::memcpy(Dst + 3 * x, Raw + 4 * x, 3);
      break;
  }
  if (Mirror)
    for (size_t a = 0, b = W; a + 1 < b; ++a, --b) std::swap_ranges(Dst + 3 * a, Dst + 3 * a + 3, Dst + 3 * (b - 1));
}

}  // namespace

TTargaHeader ReadTargaHeader(TStream& Stream) {
  uint8_t Bytes[kTargaHeaderSize];
  Stream.ReadBuffer(Bytes, kTargaHeaderSize);
  TByteReader In(Bytes, kTargaHeaderSize);
  TTargaHeader H;
  H.IDLength = In.U8();
  H.ColorMapType = In.U8();
  H.ImageType = In.U8();
  H.FirstEntry = In.U16LE();
  H.MapLength = In.U16LE();
  H.EntrySize = In.U8();
  In.Skip(4);  // origin
  H.Width = In.U16LE();
  H.Height = In.U16LE();
  H.Depth = In.U8();
  H.Descriptor = In.U8();
  return H;
}

std::string ReadTargaID(TStream& Stream, const TTargaHeader& H) {
  std::string ID(H.IDLength, '\0');
  if (H.IDLength) Stream.ReadBuffer(ID.data(), H.IDLength);
  return ID;
}

std::array<uint8_t, kTargaHeaderSize> TargaHeaderBytes(const TTargaHeader& H) {
  auto Lo = [](uint16_t V) { return uint8_t(V); };
  auto Hi = [](uint16_t V) { return uint8_t(V >> 8); };
  return {H.IDLength,      H.ColorMapType,  H.ImageType,   Lo(H.FirstEntry), Hi(H.FirstEntry), Lo(H.MapLength),
          Hi(H.MapLength), H.EntrySize,     0,             0,                0,                0,
          Lo(H.Width),     Hi(H.Width),     Lo(H.Height),  Hi(H.Height),     H.Depth,          H.Descriptor};
}

std::array<uint8_t, 768> TargaColourMapBytes(const TPalette& Palette) {
  std::array<uint8_t, 768> Map{};
  for (size_t i = 0; i < std::min<size_t>(Palette.size(), 256); ++i)
    Map[3 * i] = Palette[i].peBlue, Map[3 * i + 1] = Palette[i].peGreen, Map[3 * i + 2] = Palette[i].peRed;
  return Map;
}

bool TargaDepthAccepted(const TTargaHeader& H, const TTargaOptions& O) {
  return std::find(O.Depths.begin(), O.Depths.end(), H.Depth) != O.Depths.end();
}

std::optional<TPalette> ReadTargaPalette(TStream& Stream, const TTargaHeader& H, const TTargaOptions& O) {
  if (O.PaletteRule == TTargaOptions::TPaletteRule::MapFirst)
    return H.ColorMapType != 0 ? ReadColourMap(Stream, H, O.FullPalette) : GreyPalette();
  if (H.ColorMapType == 1 && !H.Grey()) return ReadColourMap(Stream, H, O.FullPalette);
  if (H.ColorMapType == 1)
    Stream.Seek(int64_t(H.MapLength) * MapEntryBytes(H.EntrySize), TSeekOrigin::soCurrent);
  if (H.Grey()) return GreyPalette();
  return std::nullopt;
}

void ReadTargaPicture(TStream& Stream, const TTargaHeader& H, TBitmap& Bitmap, const TTargaOptions& O) {
  std::optional<TPalette> Palette = ReadTargaPalette(Stream, H, O);
  const size_t RowBytes = StoredRowBytes(H);
  const TPixelFormat Format = TargaPixelFormat(H.Depth, O.Widen);
  CheckPictureSize(H.Width, H.Height, PixelFormatBits(Format));
  {
    // Before anything is allocated, so that a tiny file cannot make a huge picture: the rows
    // need at least their bytes uncompressed, or one packet (header and one value) per 128
    // values in run-length form, where packets may cover parts of several rows.
    const int64_t Values = int64_t(H.Depth == 1 ? RowBytes : H.Width) * H.Height;
    const int64_t MinBytes =
        H.RunLength() ? (Values + 127) / 128 * (1 + int64_t(ValueBytes(H.Depth))) : int64_t(RowBytes) * H.Height;
    if (MinBytes > Stream.Remaining()) {
      if (O.ShortDataRaises) throw EReadError(kStreamReadError);
      if (!H.RunLength()) InvalidImage();
      throw Exception("Targa: the picture data is too short for " + std::to_string(H.Width) + " x " +
                      std::to_string(H.Height) + " pixels");
    }
  }
  Bitmap.Clear();
  Bitmap.SetPixelFormat(Format);
  // The palette first: the new picture is filled with its white.
  if (Format == pf1bit) Bitmap.SetPalette({{0, 0, 0, 0}, {255, 255, 255, 0}});
  if (Format == pf8bit && Palette) Bitmap.SetPalette(std::move(*Palette));
  Bitmap.SetSize(H.Width, H.Height);
  if (H.Width == 0 || H.Height == 0) return;

  // Rows go straight into the bitmap where it keeps the stored layout.
  const bool Mirror = O.Mirror && H.RightToLeft();
  const bool Convert = O.Widen && (Mirror || H.Depth == 16 || H.Depth == 32);
  std::vector<uint8_t> Raw(Convert ? RowBytes : 0);
  TRowSource Rows(Stream, H);
  for (int k = 0; k < H.Height; ++k) {
    uint8_t* Line = Bitmap.ScanLine(H.TopDown() ? k : H.Height - 1 - k);
    uint8_t* Dest = Convert ? Raw.data() : Line;
    if (Rows.Next(Dest, RowBytes) < RowBytes) {
      if (O.ShortDataRaises) throw EReadError(kStreamReadError);
      if (!H.RunLength()) InvalidImage();
    }
    if (Convert) WidenRow(Raw.data(), H, Mirror, Line);
  }
  Rows.Finish();
}

}  // namespace kw
