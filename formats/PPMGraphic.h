// TPPMGraphic: the portable maps P1 to P6 (text and binary bitmaps, grey maps and pixmaps) as
// 1-bit, 8-bit grey or 24-bit bitmaps. The magic, not the extension, decides the kind. Every
// sample is taken as 8 bits: the maximum value is read and not used.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class TPPMGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  void LoadFromStream(TStream& Stream) override;
};

}  // namespace kw
