// File-name parts as the conversion run sees them. Only the platform's own folder separator
// splits a name (the slash here; on Windows also the backslash and the drive colon), so a
// backslash or a colon in a file name on this system is an ordinary character.
#pragma once

#include <string>

namespace kw {

// The characters that end a folder part of a name on this platform.
#ifdef _WIN32
inline constexpr const char* kPathDelimiters = "/\\:";
inline constexpr char kPathDelimiter = '\\';
#else
inline constexpr const char* kPathDelimiters = "/";
inline constexpr char kPathDelimiter = '/';
#endif

// From the last dot after the last separator to the end, dot included; "" if there is none.
std::string ExtractFileExt(const std::string& FileName);
// Everything up to and including the last separator.
std::string ExtractFilePath(const std::string& FileName);
// Everything after the last separator.
std::string ExtractFileName(const std::string& FileName);
// Dir with a separator at its end ("" stays "").
std::string IncludeTrailingPathDelimiter(const std::string& Dir);
// ASCII lower case (extensions are compared this way).
std::string LowerCase(std::string S);

}  // namespace kw
