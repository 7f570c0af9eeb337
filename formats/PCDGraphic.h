// TPCDGraphic: one uncompressed resolution of a Photo CD image pack (768 x 512 by default) as a
// pf24bit bitmap, turned as the pack's orientation code says.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class TPCDGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  void LoadFromStream(TStream& Stream) override;
  // Writes nothing.
  void SaveToStream(TStream&) override {}

  // 0: 192 x 128, 1: 384 x 256, 2: 768 x 512.
  uint8_t FResolutionLevel = 2;
};

}  // namespace kw
