#pragma once

#include <string>

namespace kw {

// FileName without its extension (dot included); unchanged when it has none.
std::string StripFileExt(const std::string& FileName);

}  // namespace kw
