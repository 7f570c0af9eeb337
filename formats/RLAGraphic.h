// TRLAGraphic: Wavefront RLA pictures with 8-bit channels, as pf24bit, or pf32bit (with the
// fourth channel as alpha) when the file declares a matte channel.
#pragma once

#include "platform/Bitmap.h"

namespace kw {

class TRLAGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  void LoadFromStream(TStream& Stream) override;
};

}  // namespace kw
