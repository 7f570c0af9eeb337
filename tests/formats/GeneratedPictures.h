// Picture files written at test time by the independent generators under tests/data/, and the
// pictures they encode.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kwtest {

// The folder with the RLA, CUT (+ PAL) and CEL/PIC files of tests/data/legacy/make_legacy.py,
// written once per test run.
const std::filesystem::path& LegacyPictures();
// The folder with the PNG files of tests/data/png/make_png.py, written once per test run.
const std::filesystem::path& PngPictures();
// The picture a generated file encodes: NAME.rgba beside NAME.EXT.
TRGBAImage GeneratedTruth(const std::filesystem::path& File);

// Loads a generated file the way a conversion run does and expects the picture it encodes in
// the given pixel format.
void ExpectGeneratedPicture(const std::filesystem::path& File, kw::TPixelFormat Format);

}  // namespace kwtest
