// TPSDGraphic: the merged image of a Photoshop document (extensions psd, pdd), read into the
// bitmap.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Bitmap.h"

namespace kw {

class TPSDGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  void LoadFromStream(TStream& Stream) override;

private:
  void MakePsdPalette(uint16_t Depth, uint16_t Mode);

  std::array<uint8_t, 768> FColorTable{};  // 256 red, 256 green, 256 blue values
};

}  // namespace kw
