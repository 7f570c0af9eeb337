#include "support/PillowBatch.h"

#include <algorithm>
#include <sstream>

namespace kwtest {

std::string ShellQuote(const std::string& S) {
  std::string R = "'";
  for (char c : S) R += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return R + "'";
}

std::map<std::filesystem::path, TRGBAImage> DecodeAllWithPillow(const std::vector<std::filesystem::path>& Files,
                                                                const std::string& Mode) {
  TTempDir Tmp;
  std::string Script = std::string(KOLWERRA_SOURCE_DIR) + "/tests/support/decode_pillow.py";
  std::string Cmd = "/usr/bin/python3 " + ShellQuote(Script) + " --many " + ShellQuote(Mode) + " " + ShellQuote(Tmp.Path().string());
  for (const auto& F : Files) Cmd += " " + ShellQuote(F.string());
  RunCommand(Cmd);
  std::map<std::filesystem::path, TRGBAImage> Result;
  for (size_t i = 0; i < Files.size(); ++i) {
    auto Raw = Tmp / (std::to_string(i) + ".raw");
    if (!std::filesystem::exists(Raw)) continue;
    auto Bytes = ReadFileBytes(Raw);
    auto Nl = std::find(Bytes.begin(), Bytes.end(), '\n');
    std::istringstream Head(std::string(Bytes.begin(), Nl));
    TRGBAImage Img;
    Head >> Img.Width >> Img.Height;
    Img.Pixels.assign(Nl + 1, Bytes.end());
    Result[Files[i]] = std::move(Img);
  }
  return Result;
}

}  // namespace kwtest
