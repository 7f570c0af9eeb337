// The target formats of a conversion run, declared once: the main window's "Zielformat" combo,
// the batch mode's --to and the run all read this table. A new target is one row in
// TargetFormats.cpp plus its writer (a ConvertTo<Format>.cpp beside the others).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kw {

class TBitmap;

// What a writer may be told by the user: the JPEG dialog's settings, or the command line's.
struct TWriteSettings {
  int Quality = 70;
  bool Progressive = false;
  bool Lossless = false;  // WebP: lossless instead of Quality (the command line's --lossless)
};

// Writes one picture to one target file. Called for each file of a run, possibly on several
// threads at once, so it keeps no state between calls.
using TWriteTarget = void (*)(TBitmap& Bitmap, const std::filesystem::path& Target, const TWriteSettings& Settings);
// The compression dialog's preview of a target other than JPEG: compresses Source at Quality,
// decodes the result into Result and returns the compressed size.
using TPreviewTarget = size_t (*)(const TBitmap& Source, int Quality, TBitmap& Result);

struct TTargetFormat {
  const char* Extension;       // lower case, no dot: the target files' extension and --to's value
  const char* OtherName;       // another --to value for it ("jpeg"), or nullptr
  const char* ComboText;       // the "Zielformat" combo's entry
  TWriteTarget Write;
  bool NeedsJPEGDialog;        // asks the compression settings before the first file
  bool HoldsTransparency;      // keeps transparent parts; the others get them on white
  bool HoldsColourProfile;     // carries the source's profile; the others get sRGB pixels
  TPreviewTarget Preview;      // the JPEG dialog's preview for this target, nullptr: JPEG's own
};

// Every target, in the combo's order.
std::span<const TTargetFormat> TargetFormats();
// The target with this extension or other name (lower case), or nullptr.
const TTargetFormat* FindTargetFormat(std::string_view Name);
// The extensions for a message: "bmp, jpg oder tga".
std::string TargetExtensionList();

}  // namespace kw
