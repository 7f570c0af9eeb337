// A metafile's header as the players need it, and its reading: the picture's size and how its
// coordinates map onto a target rectangle. Needs no drawing library, so a picture's size is known
// (and a malformed header refused) before anything is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw {

// A rectangle as the top-left corner and a size; the size may be negative (a plain WMF's window).
struct TMfBox {
  double X = 0, Y = 0, Width = 0, Height = 0;
};

struct TMetafileHeader {
  bool Enhanced = false;
  int Width = 0, Height = 0;  // pixels at 96 pixels per inch
  // WMF: where the records start, the picture's box in logical units, the object table size.
  size_t RecordsOffset = 0;
  TMfBox Bounds;
  uint32_t Objects = 0;
  // EMF: the picture frame in reference-device pixels and that device's pixels per millimetre.
  TMfBox FrameDevice;
  double DevicePerMmX = 0, DevicePerMmY = 0;
};

// Mapping modes of the records; a plain WMF's size depends on the one in force.
enum : int { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC };

// a x b / c rounded to nearest, halves away from zero (64-bit).
int64_t MulDiv64(int64_t A, int64_t B, int64_t C);

// Reads the header of a WMF (placeable or plain) or EMF file; raises EInvalidGraphic otherwise.
TMetafileHeader ReadMetafileHeader(const std::vector<uint8_t>& Data);
TMetafileHeader ReadWmfHeader(const std::vector<uint8_t>& Data);
TMetafileHeader ReadEmfHeader(const std::vector<uint8_t>& Data);

}  // namespace kw
