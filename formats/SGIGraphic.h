// TSGIGraphic: SGI image files, verbatim or run-length coded, 1 or 2 bytes per sample, with
// 3 channels (24-bit), 4 channels (32-bit with alpha) or any other count (8-bit grey from the
// first channel).
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class TSGIGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  // Reads one picture from the stream's position; offsets in the file count from there.
  void LoadFromStream(TStream& Stream) override;
};

}  // namespace kw
