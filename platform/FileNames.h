// File-name parts as the conversion run sees them. Folder separators are the slash, the
// backslash and the drive colon, so Windows names split the same way on every system.
#pragma once

#include <string>

namespace kw {

// From the last dot after the last separator to the end, dot included; "" if there is none.
std::string ExtractFileExt(const std::string& FileName);
// Everything up to and including the last separator.
std::string ExtractFilePath(const std::string& FileName);
// Everything after the last separator.
std::string ExtractFileName(const std::string& FileName);
// ASCII lower case (extensions are compared this way).
std::string LowerCase(std::string S);

}  // namespace kw
