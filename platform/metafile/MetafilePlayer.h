// The two metafile players. Each reads and checks its header (the picture's size and how its
// coordinates map onto a target rectangle) and plays its records through a TMetafileDC.
#pragma once

#include <QPainter>
#include <QRectF>
#include <cstdint>
#include <vector>

namespace kw {

struct TMetafileHeader {
  bool Enhanced = false;
  int Width = 0, Height = 0;  // pixels at 96 pixels per inch
  // WMF: where the records start, the picture's box in logical units, the object table size.
  size_t RecordsOffset = 0;
  QRectF Bounds;
  uint32_t Objects = 0;
  // EMF: the picture frame in reference-device pixels and that device's pixels per millimetre.
  QRectF FrameDevice;
  QPointF DevicePerMm;
};

// a x b / c rounded to nearest, halves away from zero (64-bit).
int64_t MulDiv64(int64_t A, int64_t B, int64_t C);

// Reads the header of a WMF (placeable or plain) or EMF file; raises EInvalidGraphic otherwise.
TMetafileHeader ReadMetafileHeader(const std::vector<uint8_t>& Data);
TMetafileHeader ReadWmfHeader(const std::vector<uint8_t>& Data);
TMetafileHeader ReadEmfHeader(const std::vector<uint8_t>& Data);

// Play the records into Target (pixels of the painter's image). Malformed records and unknown
// ones are skipped; a file whose records run past its end, or none of whose records plays,
// raises EInvalidGraphic.
void PlayWmf(const std::vector<uint8_t>& Data, const TMetafileHeader& Header, QPainter& Painter, const QRectF& Target);
void PlayEmf(const std::vector<uint8_t>& Data, const TMetafileHeader& Header, QPainter& Painter, const QRectF& Target);

}  // namespace kw
