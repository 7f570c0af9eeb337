// TMetafile: Windows metafiles (placeable and plain WMF, EMF), played into a bitmap.
#pragma once

#include <vector>

#include "platform/Graphic.h"
#include "platform/metafile/MetafileHeader.h"

namespace kw {

class TMetafile : public TGraphic {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  // Size in pixels at 96 pixels per inch: WMF from the placeable box and its units per inch (a
  // plain WMF from its window), EMF from its frame in 0.01 mm.
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  bool Enhanced() const { return FHeader.Enhanced; }
  // Reads the whole file and checks its header; records are checked when they are played.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  // Plays the records into Rect of the canvas's bitmap (any pixel format). A malformed record is
  // skipped; a file that cannot be played raises EInvalidGraphic and leaves the bitmap as it was.
  void Draw(TCanvas& Canvas, const TRect& Rect) override;
  // A white pf24bit bitmap of the picture's size with the picture drawn on it.
  void AssignTo(TBitmap& Dest) const override;

private:
  void Play(TBitmap& Bitmap, const TRect& Rect) const;

  std::vector<uint8_t> FData;
  TMetafileHeader FHeader;
  int FWidth = 0, FHeight = 0;
};

}  // namespace kw
