// TPicture and the process-wide picture-format registry: which picture class reads which
// file-name extension. Filled at start-up (RegisterAllFormats in formats/FormatReaders.h) and
// only read afterwards.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphic.h"

namespace kw {

struct TFileFormat {
  std::string Extension;  // lower case, without the dot
  std::string Description;
  const TGraphicClass* Class = nullptr;
  int DescriptionResource = 0;
  // The reader draws with the window system's fonts (metafiles): a headless run must start a
  // GUI application (without a display) before loading such a file.
  bool NeedsWindowSystem = false;
};

class TPicture {
public:
  // Appends an entry; the extension is stored in lower case.
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 const TGraphicClass& Class, bool NeedsWindowSystem = false);
  // Removes every entry whose class is Class or inherits from it.
  static void UnregisterGraphicClass(const TGraphicClass& Class);
  // The class registered for an extension (any case, no dot); the newest entry wins.
  static const TGraphicClass* FindClass(const std::string& Extension);
  // True when the reader the file name's extension selects needs the window system.
  static bool NeedsWindowSystem(const std::string& FileName);
  // The registry's entries, oldest first.
  static std::vector<TFileFormat> FileFormats();

  // Loads the file with the class its extension selects. On failure the exception passes and
  // the picture keeps its previous graphic.
  void LoadFromFile(const std::filesystem::path& FileName);
  TGraphic* Graphic() const { return FGraphic.get(); }
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

private:
  std::unique_ptr<TGraphic> FGraphic;
};

class TBitmap;

// Loads any registered picture into Bitmap. Bitmaps and JPEG files are assigned; all other
// pictures (icons, metafiles, PNG) are drawn onto a white pf24bit bitmap of their size.
// Returns false after any failure (never throws); Reason, if given, receives the message.
// KeepAlpha: transparent pictures (icons, PNG) come as pf32bit with their alpha instead, and
// a transparent palette index (a GIF's) stays transparent; without it, that index shows white.
bool LoadPictureIntoBitmap(const std::filesystem::path& FileName, TBitmap& Bitmap, std::string* Reason = nullptr,
                           bool KeepAlpha = false);

}  // namespace kw
