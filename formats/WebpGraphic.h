// TWebpGraphic: WebP files through libwebp. The still picture or an animation's first frame,
// with its alpha; the ICCP and EXIF chunks are kept as metadata and the EXIF orientation is
// applied to the pixels.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class TWebpGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  // Reads the rest of the stream as one WebP file.
  void LoadFromStream(TStream& Stream) override;
};

}  // namespace kw
