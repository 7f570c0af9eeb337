// TIcon: Windows icon files (.ico). Loads every entry's header, draws the largest, deepest
// entry with its AND mask (or its alpha channel) so transparent parts leave the canvas as it was.
#pragma once

#include <vector>

#include "platform/Bitmap.h"

namespace kw {

class TIcon : public TGraphic {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  int Width() const override { return FImage.Width(); }
  int Height() const override { return FImage.Height(); }
  bool Transparent() const override { return true; }
  void LoadFromStream(TStream& Stream) override;
  // Writes the icon file as it was read.
  void SaveToStream(TStream& Stream) override;
  // Pixels the icon masks out leave the canvas unchanged, partly transparent ones are blended
  // over it, the others replace it. The icon is stretched to Rect (nearest pixel).
  void Draw(TCanvas& Canvas, const TRect& Rect) override;

  // The chosen entry as pf32bit, alpha 0 where the icon is transparent.
  const TBitmap& Image() const { return FImage; }

private:
  std::vector<uint8_t> FData;
  TBitmap FImage;
};

}  // namespace kw
