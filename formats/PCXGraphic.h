// TPCXGraphic: ZSoft PCX pictures and screen captures of the same layout, at 1, 4, 8 or 24
// bits per pixel.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class TPCXGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  // Reads one picture from the stream's position to its end.
  void LoadFromStream(TStream& Stream) override;
  // PCX files are read only: writes nothing.
  void SaveToStream(TStream& Stream) override;
};

}  // namespace kw
