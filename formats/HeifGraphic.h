// THeifGraphic: HEIC, HEIF and AVIF files through libheif (HEVC and AV1 decoders as Debian
// builds it). The primary image with its alpha; its colour profile and EXIF block are kept as
// metadata. The file's own rotation and mirroring are applied (HEIF stores orientation there,
// so the EXIF orientation is informational and reset to 1).
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class THeifGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  // Reads the rest of the stream as one HEIF file.
  void LoadFromStream(TStream& Stream) override;
};

}  // namespace kw
