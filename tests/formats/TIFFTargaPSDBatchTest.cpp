// The whole road: `kolwerra --to bmp` on TIFF, Targa and Photoshop files, the bitmaps it
// writes read back by Pillow and compared with Pillow's reading of the sources.
#include <gtest/gtest.h>

#include "support/ReaderKit.h"

using namespace kwtest;

TEST(TIFFTargaPSDBatch, ConvertsToBitmapsWithTheSourcePixels) {
  TTempDir Tmp;
  const std::vector<std::string> Sources{"tiff/hopper_lzw.tif", "tiff/copyleft.tiff", "tga/200x32_p_bl_rle.tga",
                                         "tga/200x32_rgb_tl_raw.tga", "psd/hopper_merged.psd", "psd/rgba.psd"};
  std::string Command = std::string(KOLWERRA_BINARY) + " --to bmp --target-dir '" + Tmp.Path().string() + "'";
  std::vector<std::filesystem::path> Files;
  for (const auto& S : Sources) {
    Files.push_back(TestData(S));
    Command += " '" + Files.back().string() + "'";
  }
  std::string Log;
  ASSERT_EQ(RunCommand(Command, &Log), 0) << Log;
  for (const auto& F : std::vector<std::filesystem::path>(Files))
    Files.push_back(Tmp / F.filename().replace_extension(".bmp"));
  const auto Pillow = DecodeAllWithPillow(Files);
  for (size_t i = 0; i < Sources.size(); ++i) {
    const auto& Source = Pillow.at(Files[i]);
    const auto& Written = Pillow.at(Files[Sources.size() + i]);
    ASSERT_EQ(Written.Width, Source.Width) << Sources[i];
    ASSERT_EQ(Written.Height, Source.Height) << Sources[i];
    EXPECT_EQ(CountDifferences(Written, Source), 0) << Sources[i];
  }
}
