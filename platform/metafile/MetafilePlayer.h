// The two metafile players. Each plays its records, as its header (MetafileHeader.h) maps them onto a
// target rectangle, through a TMetafileDC.
#pragma once

#include <QPainter>
#include <QRectF>
#include <cstdint>
#include <vector>

#include "platform/metafile/MetafileHeader.h"

namespace kw {

// Play the records into Target (pixels of the painter's image). Malformed records and unknown
// ones are skipped; a file whose records run past its end, or none of whose records plays,
// raises EInvalidGraphic.
void PlayWmf(const std::vector<uint8_t>& Data, const TMetafileHeader& Header, QPainter& Painter, const QRectF& Target);
void PlayEmf(const std::vector<uint8_t>& Data, const TMetafileHeader& Header, QPainter& Painter, const QRectF& Target);

}  // namespace kw
