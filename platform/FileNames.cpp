/*
 * Cuts names at the position NameStart finds: the path and name functions split there, so their
 * results joined give back the input, and the extension function uses it to reject dots in folder
 * names.
 */
#include "platform/FileNames.h"

namespace kw {

namespace {
size_t NameStart(const std::string& FileName) {
  size_t Sep = FileName.find_last_of(kPathDelimiters);
  return Sep == std::string::npos ? 0 : Sep + 1;
}
}  // namespace

std::string ExtractFileExt(const std::string& FileName) {
  size_t Dot = FileName.rfind('.');
  // In "a.b/c" the last dot is at 1 and the name starts at 4, so there is no extension.
  if (Dot == std::string::npos || Dot < NameStart(FileName)) return "";
  return FileName.substr(Dot);
}

std::string ExtractFilePath(const std::string& FileName) { return FileName.substr(0, NameStart(FileName)); }

std::string ExtractFileName(const std::string& FileName) { return FileName.substr(NameStart(FileName)); }

std::string IncludeTrailingPathDelimiter(const std::string& Dir) {
  if (Dir.empty() || std::string(kPathDelimiters).find(Dir.back()) != std::string::npos) return Dir;
  return Dir + kPathDelimiter;
}

std::string LowerCase(std::string S) {
  // Bytes outside A to Z stay as they are, whatever the locale.
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return S;
}

}  // namespace kw
