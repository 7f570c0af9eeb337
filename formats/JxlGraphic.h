// TJxlGraphic: JPEG XL files through libjxl (bare codestreams and the box container). The
// first frame with its alpha, turned upright as the file's orientation says; a colour profile
// other than sRGB is kept as metadata.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class TJxlGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  // Reads the rest of the stream as one JPEG XL file.
  void LoadFromStream(TStream& Stream) override;
};

}  // namespace kw
