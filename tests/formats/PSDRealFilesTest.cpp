// Photoshop files from other programs (the shared samples, ImageMagick), compared pixel by
// pixel with Pillow, or with ImageMagick where Pillow cannot read them or converts otherwise.
#include <gtest/gtest.h>

#include <map>

#include "formats/PSDGraphic.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;

TEST(PSDRealFiles, SharedSamples) {
  // "pillow": Pillow's pixels; "loads": loads, where Pillow fails on broken layer records
  // (which we skip by their length) before it reaches the merged image; anything else: the
  // message (compressions that do not exist are refused, not read as raw data).
  const std::map<std::string, std::string> Expected{
      {"combined_larger_than_size.psd", kStreamReadError},
      {"five_channels.psd", "pillow"},
      {"hopper.psd", "pillow"},
      {"hopper_merged.psd", "pillow"},
      {"negative_layer_count.psd", "pillow"},
      {"negative_top_left_layer.psd", "loads"},
      {"psd-oob-write-overflow.psd", "loads"},
      {"psd-oob-write-x.psd", "pillow"},
      {"psd-oob-write-y.psd", "loads"},
      {"psd-oob-write.psd", "loads"},
      {"rgba.psd", "pillow"},
      {"timeout-1ee28a249896e05b83840ae8140622de8e648ba9.psd", "PSD: compression 65535 is not supported."},
      {"timeout-598843abc37fc080ec36a2699ebbd44f795d3a6f.psd", "PSD: compression 65535 is not supported."},
      {"timeout-c8efc3fded6426986ba867a399791bae544f59bc.psd", "PSD: compression 49210 is not supported."},
      {"timeout-dedc7a4ebd856d79b4359bbcc79e8ef231ce38f6.psd", "loads"},
  };
  std::vector<std::filesystem::path> ForPillow;
  for (const auto& [Name, Want] : Expected)
    if (Want == "pillow") ForPillow.push_back(TestData("psd/" + Name));
  const auto Pillow = DecodeAllWithPillow(ForPillow);
  for (const auto& File : TestDataFiles("psd")) {
    const std::string Name = File.filename().string();
    auto It = Expected.find(Name);
    ASSERT_NE(It, Expected.end()) << "no expectation for " << Name;
    auto R = LoadFileOutcome<TPSDGraphic>(File);
    if (It->second == "pillow") {
      ASSERT_TRUE(R.Picture) << Name << ": " << R.Error;
      ExpectSamePicture(Pillow.at(File), *R.Picture, Name, 0, kAlphaIfHeld);
    } else if (It->second == "loads") {
      EXPECT_TRUE(R.Picture) << Name << ": " << R.Error;
    } else {
      EXPECT_EQ(R.Error, It->second) << Name;
    }
  }
}

TEST(PSDRealFiles, MadeByImageMagick) {
  TTempDir Tmp;
  struct Case {
    const char* Name;
    std::string Make;
    TPixelFormat Format;
    bool Pillow;  // else ImageMagick, one step apart (it rounds 16 to 8 bits; Pillow's CMYK
                  // conversion ignores how black and colours combine)
  };
  const Case Cases[] = {
      {"rgb-packbits", "", pf24bit, true},
      {"rgb-raw", "-compress None", pf24bit, true},
      {"rgba", "-alpha set -channel A -fx 'i/w'", pf24bit, true},
      {"grey", "-colorspace Gray", pf8bit, true},
      {"grey-raw", "-colorspace Gray -compress None", pf8bit, true},
      {"indexed", "-type Palette", pf8bit, true},
      {"cmyk", "-colorspace CMYK", pf24bit, false},
      {"cmyk-raw", "-colorspace CMYK -compress None", pf24bit, false},
      {"rgb16", "-depth 16", pf24bit, false},
      {"rgb16-raw", "-depth 16 -compress None", pf24bit, false},
      {"grey16", "-colorspace Gray -depth 16", pf8bit, false},
  };
  std::string Script = "set -e";
  std::vector<std::filesystem::path> Files, ForPillow;
  for (const Case& C : Cases) {
    Files.push_back(Tmp / (std::string(C.Name) + ".psd"));
    Script += "; convert rose: " + C.Make + " " + Files.back().string();
    if (C.Pillow) ForPillow.push_back(Files.back());
  }
  MakeFile(Script);
  const auto Pillow = DecodeAllWithPillow(ForPillow);
  for (size_t i = 0; i < Files.size(); ++i) {
    const Case& C = Cases[i];
    auto R = LoadFileOutcome<TPSDGraphic>(Files[i]);
    ASSERT_TRUE(R.Picture) << C.Name << ": " << R.Error;
    EXPECT_EQ(R.Picture->PixelFormat(), C.Format) << C.Name;
    if (C.Pillow) ExpectSamePicture(Pillow.at(Files[i]), *R.Picture, C.Name, 0, kAlphaIfHeld);
    else ExpectSamePicture(DecodeWithImageMagick(Files[i]), *R.Picture, C.Name, 1, kAlphaIfHeld);
  }
}
