// TMetafile: Windows metafiles (placeable and plain WMF, EMF), played into a bitmap.
#pragma once

#include <vector>

#include "platform/Graphic.h"

namespace kw {

class TMetafile : public TGraphic {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  // Size in pixels at 96 pixels per inch.
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  // Plays the records into Rect of the canvas's bitmap.
  void Draw(TCanvas& Canvas, const TRect& Rect) override;

private:
  std::vector<uint8_t> FData;
  int FWidth = 0, FHeight = 0;
};

}  // namespace kw
