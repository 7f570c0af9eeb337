// Colour profiles for tests, made with lcms2 so that no profile file needs to ship: a wide-gamut
// RGB profile (Adobe RGB primaries, gamma 2.2) and a CMYK printing profile whose inks are
// impure and spread on paper, so that it converts far from the plain CMYK formula.
#pragma once

#include <cstdint>
#include <vector>

namespace kwtest {

std::vector<uint8_t> WideRgbProfile();
std::vector<uint8_t> PrintCmykProfile();

}  // namespace kwtest
