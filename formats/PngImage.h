// PNG pictures over libpng (through platform/PngLib). TPngImage holds one decoded picture, shared
// by the graphics assigned from each other; TPngGraphic is the picture class the registry knows:
// it reads in LoadFromFile and draws itself, blending its alpha over the canvas's pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Graphic.h"

namespace kw {

class TPngImage {
public:
  TPngImage() = default;
  TPngImage(const TPngImage&) = delete;
  TPngImage& operator=(const TPngImage&) = delete;

  // Decodes the file; on failure the image keeps what it held. Raises "Error Opening File
  // <path>!" or "Error Reading File!".
  void LoadFromFile(const std::filesystem::path& FileName);
  // Decodes a PNG from the stream's position; raises "Error Reading File!".
  void LoadFromStream(TStream& Stream);
  // Encodes the held rows (written the safe way); raises "Error Writing File!" on failure.
  void SaveToFile(const std::filesystem::path& FileName);
  // Composes the picture at its own size onto the canvas at (Rect.Left, Rect.Top): opaque pixels
  // replace the canvas's, transparent ones keep it, others blend with it.
  void Draw(TCanvas& Canvas, const TRect& Rect) const;
  // The samples of Count pixels of row y from pixel X on, 8 bits each: the row itself, or its
  // 16-bit samples narrowed into Buffer.
  const uint8_t* Samples8(int y, int X, int Count, std::vector<uint8_t>& Buffer) const;

  // The delivered rows: 8 or 16 bits per sample (16 low byte first), colour type 0, 2, 4 or 6,
  // alpha inverted (0 opaque).
  int FBitDepth = 0;
  int FBytesPerPixel = 0;
  int FColorType = 0;
  int FHeight = 0, FWidth = 0;
  std::vector<uint8_t> FData;
  std::vector<uint8_t*> FRows;
  std::vector<uint8_t> FIccProfile;  // the file's colour profile, if it has one
};

class TPngGraphic : public TGraphic {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  TPngGraphic() = default;
  TPngGraphic(const TPngGraphic&) = delete;
  TPngGraphic& operator=(const TPngGraphic&) = delete;

  // A TPngGraphic source shares its image with this graphic.
  void Assign(const TGraphic& Source);

  int Width() const override { return FImage ? FImage->FWidth : 0; }
  int Height() const override { return FImage ? FImage->FHeight : 0; }
  bool Empty() const override { return !FImage; }
  bool Transparent() const override { return true; }
  void SetWidth(int);
  void SetHeight(int);

  void LoadFromFile(const std::filesystem::path& FileName) override;
  void SaveToFile(const std::filesystem::path& FileName) override;
  void LoadFromStream(TStream&) override;
  void SaveToStream(TStream&) override;
  void Draw(TCanvas& Canvas, const TRect& Rect) override;
  // The picture as a bitmap (PngImageBitmap.cpp): grey as pf8bit, colour as pf24bit, with alpha pf32bit.
  void AssignTo(TBitmap& Dest) const override;
  // Pictures without transparency decode straight into Dest's rows (PngImageBitmap.cpp).
  bool LoadDrawnOntoWhite(const std::filesystem::path& FileName, TBitmap& Dest) override;
  std::vector<uint8_t> ColourProfile() const override { return FImage ? FImage->FIccProfile : std::vector<uint8_t>{}; }

  const TPngImage* Image() const { return FImage.get(); }

private:
  std::shared_ptr<TPngImage> FImage;
};

}  // namespace kw
