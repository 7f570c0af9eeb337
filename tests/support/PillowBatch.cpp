/*
 * Builds one shell command that hands all the files to a single Python run, then collects the
 * pictures from a temporary directory, where output i.raw belongs to the i-th file.
 */
#include "support/PillowBatch.h"

namespace kwtest {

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
    // A file without output gets no map entry, which is how its failure shows.
    if (!std::filesystem::exists(Raw)) continue;
    Result[Files[i]] = ReadRGBAFile(Raw);
  }
  return Result;
}

}  // namespace kwtest
