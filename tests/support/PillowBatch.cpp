#include "support/PillowBatch.h"

#include <algorithm>
#include <sstream>

namespace kwtest {

namespace {
constexpr const char* kScript = R"(
import sys
from PIL import Image
mode, out = sys.argv[1], sys.argv[2]
for i, src in enumerate(sys.argv[3:]):
    try:
        im = Image.open(src)
        im.load()
        rgba = im.convert("RGBA")
        if mode == "over-white":
            bg = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
            bg.alpha_composite(rgba)
            rgba = bg
        with open("%s/%d.raw" % (out, i), "wb") as f:
            f.write(b"%d %d\n" % rgba.size)
            f.write(rgba.tobytes())
    except Exception:
        pass
)";

std::string Quote(const std::string& S) {
  std::string R = "'";
  for (char c : S) R += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return R + "'";
}
}  // namespace

std::map<std::filesystem::path, TRGBAImage> DecodeAllWithPillow(const std::vector<std::filesystem::path>& Files,
                                                                const std::string& Mode) {
  TTempDir Tmp;
  std::string Cmd = "/usr/bin/python3 -c " + Quote(kScript) + " " + Quote(Mode) + " " + Quote(Tmp.Path().string());
  for (const auto& F : Files) Cmd += " " + Quote(F.string());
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
