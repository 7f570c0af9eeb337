// TTIFFGraphic: the first image of a TIFF file (extensions tif, tiff), read into the bitmap.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class TTIFFGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  TTIFFGraphic();
  void LoadFromStream(TStream& Stream) override;
  // TIFF files are never written.
  void SaveToStream(TStream&) override {}
};

}  // namespace kw
