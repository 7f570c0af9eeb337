// Unit Targa: writing and reading Truevision Targa files.
//
// The writer makes uncompressed files only: image type 1 (8-bit indices into a 256-entry map of
// 24-bit colours) or image type 2 (24-bit blue, green, red), rows from the top, no footer.
// The reader takes the uncompressed and run-length colour-mapped, truecolour and grey types.
// Every call keeps its working state to itself, so several files may be handled at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kw {

class TBitmap;
class TStream;

inline constexpr int kTargaMaxIDLength = 60;
inline constexpr const char* kInvalidTGAFile = "Invalid TGA file!";

// Writes Bitmap as image type ImageType (1 or 2) with the ID text IDText (its first 60 bytes).
// Bitmaps wider or higher than 65535 pixels are refused (EInvalidGraphic) before anything is
// written; file errors raise EInOutError. The file is written under a temporary name and
// replaces FileName only when complete.
void WriteTargaFile(const std::filesystem::path& FileName, const TBitmap& Bitmap, uint8_t ImageType,
                    const std::string& IDText);
void WriteTargaStream(TStream& Stream, const TBitmap& Bitmap, uint8_t ImageType, const std::string& IDText);

// Reads a Targa file into Bitmap. A header it does not take gives false, "Invalid TGA file!" in
// ErrorText (if given) and a 1 x 1 bitmap. Files cut short raise the stream read error; a file
// that cannot be opened raises EInOutError.
bool ReadTargaFile(const std::filesystem::path& FileName, TBitmap& Bitmap, std::string* ErrorText = nullptr);
bool ReadTargaStream(TStream& Stream, TBitmap& Bitmap, std::string* ErrorText = nullptr);

}  // namespace kw
