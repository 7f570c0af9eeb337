// TAutodeskGraphic: old-style Autodesk cel and picture files (.cel, .pic): 8-bit palette indices
// with a 256-colour palette of 6-bit components.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class TAutodeskGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  void LoadFromStream(TStream& Stream) override;
};

}  // namespace kw
