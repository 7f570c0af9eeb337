/*
 * Supplies the defaults of the picture base class: files are loaded and saved through the stream
 * methods a derived class provides, and the optional conversions decline.
 */
#include "platform/Graphic.h"

#include "platform/Exceptions.h"

namespace kw {

const TGraphicClass& TGraphic::StaticClass() {
  static const TGraphicClass C{"TGraphic", nullptr, nullptr};
  return C;
}

void TGraphic::LoadFromFile(const std::filesystem::path& FileName) {
  TFileStream Stream(FileName, TFileMode::fmOpenRead);
  LoadFromStream(Stream);
}

void TGraphic::SaveToFile(const std::filesystem::path& FileName) {
  TSafeFileWriter Writer(FileName);
  SaveToStream(Writer.Stream());
  // Reached only when SaveToStream did not raise, so a failed save never replaces the existing
  // file.
  Writer.Commit();
}

bool TGraphic::LoadDrawnOntoWhite(const std::filesystem::path&, TBitmap&) { return false; }

void TGraphic::AssignTo(TBitmap&) const {
  throw EConvertError(std::string("Cannot assign a ") + ClassType().Name + " to a TBitmap");
}

}  // namespace kw
