// Undoing the PNG row filters (none, Sub, Up, Average, Paeth) in place, for whole-byte pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// Undoes filter Filter on Row (Bytes bytes of pixels BytesPerPixel bytes wide: 1, 2, 3, 4, 6 or 8), given
// the row above as it was after its own unfiltering (all zero for the first row). Returns false
// for a filter type other than 0 to 4 (or a pixel width not listed).
bool UnfilterPngRow(uint8_t Filter, uint8_t* Row, const uint8_t* Prior, size_t Bytes, int BytesPerPixel);

}  // namespace kw
