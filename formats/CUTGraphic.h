// TCUTGraphic: Dr. Halo CUT pictures (8-bit palette indices) with the colours of the ".pal"
// palette file beside them, or the 256-step grey palette without one.
#pragma once

#include <filesystem>

#include "platform/Bitmap.h"

namespace kw {

class TCUTGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  // Notes the palette file beside FileName, then loads the picture.
  void LoadFromFile(const std::filesystem::path& FileName) override;
  void LoadFromStream(TStream& Stream) override;

private:
  std::filesystem::path FPalettePath;
};

// Reads a Dr. Halo palette file (at most 256 entries are kept).
TPalette ReadHaloPalette(TStream& Stream);

}  // namespace kw
