// `kolwerra --to tga` end to end: the built binary converts Windows bitmaps of several pixel
// formats, and Pillow finds the sources' pixels in the Targa files.
#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "support/PillowBatch.h"
#include "support/TestSupport.h"

TEST(TargaBatch, ConvertsBitmapsOfEveryDepthToTarga) {
  const char* Sources[] = {"pal1.bmp", "pal4.bmp", "pal8.bmp", "rgb16-565.bmp", "rgb24.bmp", "rgb32.bmp"};
  kwtest::TTempDir Out;
  std::string Command = "env -u DISPLAY " + std::string(KOLWERRA_BINARY) + " --to tga --target-dir " +
                        kwtest::ShellQuote(Out.Path().string());
  for (const char* S : Sources)
    Command += " " + kwtest::ShellQuote(kwtest::TestData(std::string("bmp/g/") + S).string());
  Command += " " + kwtest::ShellQuote((Out / "fehlt.bmp").string());
  std::string Log;
  EXPECT_EQ(kwtest::RunCommand(Command, &Log), 1) << Log;  // the missing file fails, the rest convert
  EXPECT_NE(Log.find("Erfolgreich: 6\nFehlgeschlagen: 1\nGesamt: 7 (von 7)"), std::string::npos) << Log;
  EXPECT_NE(Log.find("fehlt.tga ist fehlgeschlagen"), std::string::npos) << Log;
  EXPECT_FALSE(std::filesystem::exists(Out / "fehlt.tga"));

  std::vector<std::filesystem::path> ToDecode;
  for (const char* S : Sources) {
    ToDecode.push_back(kwtest::TestData(std::string("bmp/g/") + S));
    ToDecode.push_back(Out / (std::filesystem::path(S).stem().string() + ".tga"));
  }
  const auto Decoded = kwtest::DecodeAllWithPillow(ToDecode);
  for (size_t i = 0; i < ToDecode.size(); i += 2) {
    const auto &Source = ToDecode[i], &Target = ToDecode[i + 1];
    SCOPED_TRACE(Source.filename().string());
    ASSERT_TRUE(Decoded.count(Source) && Decoded.count(Target)) << Log;
    kw::TBitmap Loaded;
    Loaded.LoadFromFile(Source);
    // Exactly the pixels the run loaded; and the source's as Pillow sees them, but for the
    // rounding of 5- and 6-bit samples, which Pillow widens a little differently.
    EXPECT_EQ(kwtest::CountDifferences(Decoded.at(Target), kwtest::ToRGBA(Loaded)), 0);
    EXPECT_EQ(kwtest::CountDifferences(Decoded.at(Target), Decoded.at(Source), 1), 0);
  }
}
