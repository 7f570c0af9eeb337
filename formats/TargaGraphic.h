// TTargaGraphic: Truevision Targa pictures (extensions tga, win, vst, vda, icb), read into the
// bitmap and written run-length packed.
#pragma once

#include <string>

#include "platform/Bitmap.h"

namespace kw {

class TTargaGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  void LoadFromStream(TStream& Stream) override;
  // Writes the picture run-length packed.
  void SaveToStream(TStream& Stream) override { SaveToStream(Stream, true); }
  void SaveToStream(TStream& Stream, bool Compressed);

  // The image-ID text: read from the file on loading, written as the ID on saving.
  const std::string& ImageID() const { return FImageID; }
  void SetImageID(std::string Value) { FImageID = std::move(Value); }

private:
  std::string FImageID;
};

}  // namespace kw
