// TGIFGraphic: the first image of a GIF file (87a or 89a) as an 8-bit palette bitmap of the
// logical screen's size: the image at its position on white, its transparent colour white
// (24-bit when a full colour table leaves no room for white). Animation and all other extension
// data are ignored.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class TGIFGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  // Reads from the stream's position; on return the stream stands after the image data.
  void LoadFromStream(TStream& Stream) override;
};

}  // namespace kw
