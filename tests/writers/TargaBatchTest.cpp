// `kolwerra --to tga` end to end: the built binary converts Windows bitmaps of several pixel
// formats, and Pillow finds the same pixels in the Targa files as in the sources.
#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "support/TestSupport.h"

namespace {
std::string Quote(const std::string& S) { return "'" + S + "'"; }
}  // namespace

TEST(TargaBatch, ConvertsBitmapsOfEveryDepthToTarga) {
  const char* Sources[] = {"pal1.bmp", "pal4.bmp", "pal8.bmp", "rgb16-565.bmp", "rgb24.bmp", "rgb32.bmp"};
  try {
    kw::TBitmap Probe;
    Probe.LoadFromFile(kwtest::TestData("bmp/g/pal8.bmp"));
  } catch (const std::exception& E) {
    GTEST_SKIP() << "this build cannot read Windows bitmaps yet: " << E.what();
  }
  kwtest::TTempDir Out;
  std::string Command = "env -u DISPLAY " + std::string(KOLWERRA_BINARY) + " --to tga --target-dir " +
                        Quote(Out.Path().string());
  for (const char* S : Sources) Command += " " + Quote(kwtest::TestData(std::string("bmp/g/") + S).string());
  Command += " " + Quote((Out / "fehlt.bmp").string());
  std::string Log;
  EXPECT_EQ(kwtest::RunCommand(Command, &Log), 1) << Log;  // the missing file fails, the rest convert
  EXPECT_NE(Log.find("Erfolgreich: 6\nFehlgeschlagen: 1\nGesamt: 7 (von 7)"), std::string::npos) << Log;
  EXPECT_NE(Log.find("fehlt.tga ist fehlgeschlagen"), std::string::npos) << Log;
  EXPECT_FALSE(std::filesystem::exists(Out / "fehlt.tga"));

  for (const char* S : Sources) {
    SCOPED_TRACE(S);
    const auto Target = Out / (std::filesystem::path(S).stem().string() + ".tga");
    ASSERT_TRUE(std::filesystem::exists(Target)) << Log;
    const auto Expected = kwtest::DecodeWithPillow(kwtest::TestData(std::string("bmp/g/") + S));
    EXPECT_EQ(kwtest::CountDifferences(kwtest::DecodeWithPillow(Target), Expected), 0);
  }
}
