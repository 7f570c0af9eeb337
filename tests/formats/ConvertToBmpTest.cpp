#include <gtest/gtest.h>

#include "formats/GeneratedPictures.h"
#include "formats/PCDGraphic.h"
#include "platform/Bitmap.h"

using namespace kw;
using namespace kwtest;

// The whole road: the program converts the readers' files to Windows bitmaps that hold the
// pictures the files encode.
TEST(ConvertToBmp, ReadersOfThisFolder) {
  TTempDir Out;
  const std::vector<std::filesystem::path> Files = {
      PngPictures() / "c6d8i.png",       PngPictures() / "c0d4t.png",       LegacyPictures() / "rgb_up.rla",
      LegacyPictures() / "rgba_down.rpf", LegacyPictures() / "pal256.cut",   LegacyPictures() / "grey.cut",
      LegacyPictures() / "picture.cel",  LegacyPictures() / "small.pic",    TestData("pcd/hopper.pcd")};
  std::string Cmd = std::string(KOLWERRA_BINARY) + " --to bmp --target-dir '" + Out.Path().string() + "'";
  for (const auto& F : Files) Cmd += " '" + F.string() + "'";
  std::string Log;
  ASSERT_EQ(RunCommand(Cmd, &Log), 0) << Log;
  for (const auto& F : Files) {
    const auto Bmp = Out / (F.stem().string() + ".bmp");
    TBitmap Written;
    Written.LoadFromFile(Bmp);
    TRGBAImage Want;
    // Transparent parts (PNG alpha, RLA matte) land on white, blended; rounding may differ by one.
    const bool Blended = F.extension() == ".png" || F.extension() == ".rpf";
    if (F.extension() == ".pcd") {
      TPCDGraphic G;
      G.LoadFromFile(F);
      Want = ToRGBA(G);
    } else {
      Want = GeneratedTruth(F);
      for (size_t i = 0; i < Want.Pixels.size(); i += 4) {
        const int A = Blended ? Want.Pixels[i + 3] : 255;
        for (int k = 0; k < 3; ++k) Want.Pixels[i + k] = uint8_t((Want.Pixels[i + k] * A + 255 * (255 - A)) / 255);
      }
    }
    EXPECT_EQ(CountDifferences(ToRGBA(Written), Want, Blended ? 1 : 0), 0) << F.filename();
  }
}
