// TPSDGraphic: the merged image of a Photoshop document (extensions psd, pdd), read into the
// bitmap.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class TPSDGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  void LoadFromStream(TStream& Stream) override;
};

}  // namespace kw
