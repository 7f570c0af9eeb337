/*
 * Keeps the target formats in one constant table and answers questions about it. The full view,
 * the name search and the text for messages all walk the same rows, so the order of the rows shows
 * in each result. The rows live in static storage, so a returned span or pointer stays valid and
 * nobody frees it.
 */
#include "app/TargetFormats.h"

#include "writers/WebpWriter.h"

namespace kw {

// The writers, one file each (ConvertTo<Format>.cpp).
void WriteBMP(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings& Settings);
void WriteJPEG(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings& Settings);
void WriteTGA(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings& Settings);
void WritePNG(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings& Settings);
void WriteTIFF(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings& Settings);
void WriteWebP(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings& Settings);

namespace {
constexpr TTargetFormat kTargets[] = {
    // Extension, other name, combo text, writer, JPEG dialog, transparency, colour profile, preview
    {"bmp", nullptr, "Bitmap (*.BMP)", WriteBMP, false, false, false, nullptr},
    {"jpg", "jpeg", "Jpeg (*.JPG)", WriteJPEG, true, false, true, nullptr},
    {"tga", nullptr, "TrueVision Targa (*.TGA)", WriteTGA, false, false, false, nullptr},
    {"png", nullptr, "PNG-Bild (*.PNG)", WritePNG, false, true, true, nullptr},
    {"tif", "tiff", "TIFF-Bild (*.TIF)", WriteTIFF, false, true, true, nullptr},
    {"webp", nullptr, "WebP-Bild (*.WEBP)", WriteWebP, true, true, true, WebpRoundTrip},
};
}  // namespace

std::span<const TTargetFormat> TargetFormats() { return kTargets; }

const TTargetFormat* FindTargetFormat(std::string_view Name) {
  // The comparison is exact: "jpeg" finds the jpg row through its other name, while "JPG" or
  // ".jpg" ends in nullptr. OtherName is tested before use because a string_view cannot be
  // compared with a null pointer.
  for (const TTargetFormat& T : kTargets)
    if (Name == T.Extension || (T.OtherName && Name == T.OtherName)) return &T;
  return nullptr;
}

std::string TargetExtensionList() {
  std::string List;
  const size_t N = std::size(kTargets);
  for (size_t i = 0; i < N; ++i) {
    // The separator goes before an entry, and the last one gets " oder ": six rows give "bmp, jpg,
    // tga, png, tif oder webp".
    if (i > 0) List += i + 1 == N ? " oder " : ", ";
    List += kTargets[i].Extension;
  }
  return List;
}

}  // namespace kw
