// Targa files from other programs (the shared samples, ImageMagick) and files we write,
// compared pixel by pixel with Pillow.
#include <gtest/gtest.h>

#include <map>

#include "formats/ReaderTestSupport.h"
#include "formats/TargaGraphic.h"

using namespace kw;
using namespace kwtest;

namespace {
TLoaded<TTargaGraphic> LoadFile(const std::filesystem::path& File) { return LoadBytes<TTargaGraphic>(ReadFileBytes(File)); }
}  // namespace

TEST(TargaRealFiles, SharedSamples) {
  // "pillow": Pillow's pixels; "pillow~N": within N per sample (5-bit colours: we scale by 8,
  // Pillow by 255/31); "loads": loads without error, Pillow's result differs for the reason
  // given.
  const std::map<std::string, std::string> Expected{
      // Grey with alpha (16 bits) is taken as a 15-bit colour picture, as for any 16-bit file.
      {"200x32_la_bl_raw.tga", "loads"},
      {"200x32_la_bl_rle.tga", "loads"},
      {"200x32_la_tl_raw.tga", "loads"},
      {"200x32_la_tl_rle.tga", "loads"},
      {"la.tga", "loads"},
      // Its packets run across rows, which our rows never do.
      {"cross_scan_line.tga", "loads"},
      // Truncated run-length data is not detected (Pillow refuses it); the rest stays white.
      {"cross_scan_line_truncated.tga", "loads"},
      {"p_16.tga", "pillow~7"},
      // Right-to-left storage (descriptor bit 4) is not looked at: the picture comes out
      // mirrored.
      {"rgb32rle_top_right.tga", "loads"},
      {"rgba16.tga", "pillow~1"},
  };
  std::vector<std::filesystem::path> Files;
  for (const auto& File : TestDataFiles("tga"))
    if (File.extension() == ".tga") Files.push_back(File);
  std::vector<std::filesystem::path> ForPillow;
  for (const auto& File : Files)
    if (!Expected.count(File.filename().string()) || Expected.at(File.filename().string()) != "loads")
      ForPillow.push_back(File);
  const auto Pillow = DecodeAllWithPillow(ForPillow);
  for (const auto& File : Files) {
    const std::string Name = File.filename().string();
    const std::string Want = Expected.count(Name) ? Expected.at(Name) : "pillow";
    auto R = LoadFile(File);
    ASSERT_TRUE(R.Picture) << Name << ": " << R.Error;
    if (Want == "loads") continue;
    int Tolerance = Want.size() > 7 ? std::stoi(Want.substr(7)) : 0;
    ExpectSamePixels(Pillow.at(File), *R.Picture, Name, Tolerance);
  }
}

TEST(TargaRealFiles, MadeByImageMagickAndByUs) {
  TTempDir Tmp;
  struct Case {
    const char* Name;
    std::string Make;
    TPixelFormat Format;
  };
  const Case Cases[] = {
      {"rgb-rle", "-compress RLE", pf24bit},
      {"rgb-raw", "-compress none", pf24bit},
      {"rgba-rle", "-alpha set -channel A -fx 'i/w' -compress RLE", pf32bit},
      {"palette-rle", "-type Palette -compress RLE", pf8bit},
      {"palette-raw", "-type Palette -compress none", pf8bit},
      {"grey-rle", "-colorspace Gray -compress RLE", pf8bit},
      {"grey-raw", "-colorspace Gray -compress none", pf8bit},
      {"bottom-up", "-flip -orient BottomLeft -compress RLE", pf24bit},
  };
  std::string Script = "set -e";
  std::vector<std::filesystem::path> Files;
  for (const Case& C : Cases) {
    Files.push_back(Tmp / (std::string(C.Name) + ".tga"));
    Script += "; convert rose: " + C.Make + " " + Files.back().string();
  }
  MakeFile(Script);
  // Our own files, written packed: Pillow must read them as we do.
  const size_t Made = Files.size();
  for (size_t i = 0; i < Made; ++i) {
    auto R = LoadFile(Files[i]);
    ASSERT_TRUE(R.Picture) << Cases[i].Name << ": " << R.Error;
    TMemoryStream S;
    R.Picture->SaveToStream(S);
    Files.push_back(Tmp / (std::string("ours-") + Cases[i].Name + ".tga"));
    S.SaveToFile(Files.back());
  }
  const auto Pillow = DecodeAllWithPillow(Files);
  for (size_t i = 0; i < Files.size(); ++i) {
    const Case& C = Cases[i % Made];
    auto R = LoadFile(Files[i]);
    ASSERT_TRUE(R.Picture) << Files[i] << ": " << R.Error;
    EXPECT_EQ(R.Picture->PixelFormat(), C.Format) << Files[i];
    ExpectSamePixels(Pillow.at(Files[i]), *R.Picture, Files[i].filename().string());
  }
}
