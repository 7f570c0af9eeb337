// The Targa file as both Targa readers see it (the reader class TTargaGraphic and the Targa
// unit's ReadTargaStream): the header, the colour map and the stored rows. Where the two readers
// behave differently, TTargaOptions says how.
//
//   header      18 bytes (16-bit numbers little-endian): ID length, colour-map type, image type
//               (1-3 raw, 9-11 run-length; 1/9 colour-mapped, 2/10 truecolour, 3/11 grey), first
//               map index, map length, map entry size, X and Y origin, width, height, pixel
//               depth, descriptor (bit 5: the first stored row is the top row; bit 4: pixels
//               run right to left)
//   ID          ID-length bytes
//   colour map  map length entries of 24 bits (blue, green, red), 32 bits (blue, green, red,
//               unused) or 16 bits (a word with 5 bits each of blue, green, red)
//   pixels      height rows of width pixels (1-bit pictures: (width + 7) / 8 bytes), raw or in
//               run-length packets (see codecs/TargaRuns.h); a packet may run on from the end
//               of one row into the next
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace kw {

inline constexpr size_t kTargaHeaderSize = 18;

struct TTargaHeader {
  uint8_t IDLength = 0, ColorMapType = 0, ImageType = 0;
  uint16_t FirstEntry = 0, MapLength = 0;
  uint8_t EntrySize = 0;
  uint16_t Width = 0, Height = 0;
  uint8_t Depth = 0, Descriptor = 0;

  bool Uncompressed() const { return ImageType >= 1 && ImageType <= 3; }
  bool RunLength() const { return ImageType >= 9 && ImageType <= 11; }
  bool Grey() const { return ImageType == 3 || ImageType == 11; }
  bool TopDown() const { return Descriptor & 0x20; }
  bool RightToLeft() const { return Descriptor & 0x10; }
};

// Read the header, and the ID that follows it; a stream cut short raises the stream read error.
TTargaHeader ReadTargaHeader(TStream& Stream);
std::string ReadTargaID(TStream& Stream, const TTargaHeader& H);

// The header as stored (origin 0, 0).
std::array<uint8_t, kTargaHeaderSize> TargaHeaderBytes(const TTargaHeader& H);
// A colour map of 256 24-bit entries (blue, green, red) with the palette's exact components;
// entries the palette does not have are black.
std::array<uint8_t, 768> TargaColourMapBytes(const TPalette& Palette);

// How a reader takes what the format leaves open.
struct TTargaOptions {
  // The pixel depths read; a reader decides what a header with another depth gives.
  std::span<const uint8_t> Depths;
  // Pixels widened to the Targa unit's three formats (1 bit: pf1bit, 8: pf8bit, 16, 24 and 32:
  // pf24bit, where a 16-bit grey picture holds grey and alpha bytes and alpha is dropped), or
  // kept as stored (8: pf8bit, 15 and 16: pf15bit, 24: pf24bit, 32: pf32bit with the fourth byte).
  bool Widen = false;
  // Descriptor bit 4 (pixels stored right to left) is honoured.
  bool Mirror = false;
  // Which palette an 8-bit picture gets.
  enum class TPaletteRule {
    // Grey pictures the grey ramp (a colour map they carry is passed over); others the colour map
    // of colour-map type 1, or none (the bitmap keeps its own).
    GreyRampFirst,
    // The colour map of any colour-map type other than 0, grey pictures too; the grey ramp for
    // pictures without one.
    MapFirst,
  } PaletteRule = TPaletteRule::GreyRampFirst;
  // Colour-map entries are placed from the map's first index on, in a palette of 256 entries or
  // of as many as reach the map's last entry (at most 256).
  bool FullPalette = false;
  // Data that ends early raises the stream read error, or: raw rows raise "Targa: invalid image"
  // and run-length rows leave the rest of the picture as it is. Either way, data that cannot fill
  // the picture even packed as tightly as possible is refused before the picture is allocated.
  bool ShortDataRaises = false;
};

// The pixel format of an accepted pixel depth (see TTargaOptions::Widen).
TPixelFormat TargaPixelFormat(uint8_t Depth, bool Widen);

// Whether the options take the header's pixel depth.
bool TargaDepthAccepted(const TTargaHeader& H, const TTargaOptions& O);

// Reads the colour map (the stream stands after the ID) and the pixels into Bitmap, which gets
// the header's size and the depth's pixel format. H must have an accepted depth and one of the
// image types 1 to 3 and 9 to 11. Picture too large for memory are refused.
void ReadTargaPicture(TStream& Stream, const TTargaHeader& H, TBitmap& Bitmap, const TTargaOptions& O);

// Reads or passes over the colour map: the palette for 8-bit pictures, or none where the
// picture takes none.
std::optional<TPalette> ReadTargaPalette(TStream& Stream, const TTargaHeader& H, const TTargaOptions& O);

}  // namespace kw
