/*
 * Drops as many characters from the end as ExtractFileExt returns.
 */
#include "app/Tools.h"

#include "platform/FileNames.h"

namespace kw {

std::string StripFileExt(const std::string& FileName) {
  return FileName.substr(0, FileName.size() - ExtractFileExt(FileName).size());
}

}  // namespace kw
