// Decoding many files with one Pillow process: starting Python costs far more than decoding a
// small picture, so tests that compare whole folders decode them all at once.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kwtest {

// Each file decoded as DecodeWithPillow does (Mode "rgba" or "over-white"). Files Pillow cannot
// read are missing from the result.
std::map<std::filesystem::path, TRGBAImage> DecodeAllWithPillow(const std::vector<std::filesystem::path>& Files,
                                                                const std::string& Mode = "rgba");

}  // namespace kwtest
