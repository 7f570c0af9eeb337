// The parts of the program that need Qt: the window, and drawing with QPainter and Qt's fonts
// (metafiles). The program opens them on first need from its module kolwerra-qt.so
// (QtPartsLoaded.cpp), so a batch over other pictures loads no Qt library at all; the tests and
// tools link them instead (QtPartsLinked.cpp). Exactly one of the two is linked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

class TBitmap;
struct TMetafileHeader;
struct TRect;

struct TQtParts {
  // Plays a metafile's records into Rect of the bitmap (platform/metafile/MetafilePaint.h).
  void (*PaintMetafile)(const std::vector<uint8_t>& Data, const TMetafileHeader& Header, TBitmap& Bitmap,
                        const TRect& Rect) = nullptr;
  // Starts a GUI application without a window, for the fonts of metafile text; StopFonts ends it.
  // Argc must outlive the application. Null where linked: there the caller owns its application.
  void* (*StartFonts)(int& Argc, char** Argv) = nullptr;
  void (*StopFonts)(void* App) = nullptr;
  // Runs the main window with the files of the command line; returns the exit status. Null where
  // linked.
  int (*RunWindow)(int& Argc, char** Argv) = nullptr;
};

// The Qt parts, opened on the first call (safe from any thread). Null when they cannot be opened;
// Why (if given) then says why, in English.
const TQtParts* QtParts(std::string* Why = nullptr);

}  // namespace kw
