// The batch mode end to end for Windows bitmaps (also under .dib and .rle names) and icons: the
// built program converts them into bitmap files that Pillow reads with the sources' pixels.
#include <gtest/gtest.h>

#include "support/PillowBatch.h"
#include "support/TestSupport.h"

namespace {

using kwtest::ShellQuote;

// Converts every case in a single run of the program, then decodes references and results
// together. Refs and Results are filled in the order of Cases, so one index names the same picture
// in all three.
TEST(BatchBitmaps, ConvertBitmapsAndIconsToBitmapFiles) {
  kwtest::TTempDir Tmp;
  auto In = Tmp / "in", Out = Tmp / "out ziel";
  std::filesystem::create_directories(In);
  std::filesystem::create_directories(Out);
  struct TCase {
    const char* Source;   // under the sample data
    const char* Name;     // the copy's name
    const char* SameAs;   // Pillow's reference when it cannot read the source itself
  } Cases[] = {
      {"bmp/g/pal1bg.bmp", "pal1bg.bmp", nullptr},
      {"bmp/g/pal4rle.bmp", "vier bit.rle", "bmp/g/pal4.bmp"},
      {"bmp/g/pal8rle.bmp", "acht.rle", nullptr},
      {"bmp/g/pal8os2.bmp", "os2.dib", nullptr},
      {"bmp/g/pal8topdown.bmp", "Größe.DIB", nullptr},
      {"bmp/g/rgb16.bmp", "rgb16.bmp", nullptr},
      {"bmp/g/rgb16-565.bmp", "rgb16-565.bmp", nullptr},
      {"bmp/g/rgb24.bmp", "rgb24.bmp", nullptr},
      {"bmp/g/rgb32bf.bmp", "rgb32bf.bmp", "bmp/g/rgb24.bmp"},
      {"bmp/g/rgb32.bmp", "rgb32.bmp", nullptr},
      {"ico/hopper.ico", "hopper.ico", nullptr},
      {"ico/pillow.ico", "pillow.ico", nullptr},
      {"ico/python.ico", "python.ico", nullptr},
  };
  // The target directory's name holds a space, as do some of the sources, so each path has to go
  // through ShellQuote to stay one argument.
  std::string Cmd = std::string(KOLWERRA_BINARY) + " --to bmp --target-dir " + ShellQuote(Out.string());
  std::vector<std::filesystem::path> Refs, Results;
  for (const TCase& C : Cases) {
    std::filesystem::copy_file(kwtest::TestData(C.Source), In / C.Name);
    Cmd += " " + ShellQuote((In / C.Name).string());
    Refs.push_back(C.SameAs ? kwtest::TestData(C.SameAs) : In / C.Name);
    std::string Base = C.Name;
    // Only the last extension is replaced: "vier bit.rle" is expected as "vier bit.bmp". Names in
    // Cases must therefore differ before the extension, or two results would share one path.
    Results.push_back(Out / (Base.substr(0, Base.rfind('.')) + ".bmp"));
  }
  std::string Log;
  // The offscreen platform lets Qt start without a display. A failed run ends the test here, as
  // there would be no complete set of results to decode.
  ASSERT_EQ(kwtest::RunCommand("QT_QPA_PLATFORM=offscreen " + Cmd, &Log), 0) << Log;
  EXPECT_NE(Log.find("Erfolgreich: " + std::to_string(std::size(Cases))), std::string::npos) << Log;

  std::vector<std::filesystem::path> All = Refs;
  All.insert(All.end(), Results.begin(), Results.end());
  auto Decoded = kwtest::DecodeAllWithPillow(All, "over-white");
  for (size_t i = 0; i < std::size(Cases); ++i) {
    SCOPED_TRACE(Cases[i].Name);
    // A missing entry has to stop the test before the lookups by path below compare it.
    ASSERT_TRUE(Decoded.count(Results[i]));
    ASSERT_TRUE(Decoded.count(Refs[i]));
    bool Sixteen = std::string(Cases[i].Name).find("rgb16") == 0;  // Pillow scales 5-bit fields by truncation
    // Icons are blended over white by both sides, each rounding its own way.
    bool Icon = std::string(Cases[i].Source).find("ico/") == 0;
    // A tolerance of 1 covers the rounding: a 5-bit 3 scales to 3 * 255 / 31 = 24.68, which gives
    // 24 truncated but 25 rounded. The other cases must match exactly.
    EXPECT_EQ(kwtest::CountDifferences(Decoded[Results[i]], Decoded[Refs[i]], Sixteen || Icon ? 1 : 0), 0);
  }
}

TEST(BatchBitmaps, BrokenBitmapFailsAndLeavesNoFile) {
  kwtest::TTempDir Tmp;
  auto Bytes = kwtest::ReadFileBytes(kwtest::TestData("bmp/g/rgb24.bmp"));
  // Half the file still holds the whole header, so the damage shows only once the pixel rows run
  // out.
  Bytes.resize(Bytes.size() / 2);
  kwtest::WriteFileBytes(Tmp / "half.bmp", Bytes);
  std::filesystem::copy_file(kwtest::TestData("ico/decompression_bomb.ico"), Tmp / "bomb.ico");
  std::filesystem::create_directories(Tmp / "out");
  std::string Log;
  // Both bad files go into one run, so the second message also proves that the first failure does
  // not end the batch.
  int Rc = kwtest::RunCommand("QT_QPA_PLATFORM=offscreen " + std::string(KOLWERRA_BINARY) + " --to bmp --target-dir " +
                                  ShellQuote((Tmp / "out").string()) + " " + ShellQuote((Tmp / "half.bmp").string()) + " " +
                                  ShellQuote((Tmp / "bomb.ico").string()),
                              &Log);
  EXPECT_EQ(Rc, 1) << Log;
  EXPECT_NE(Log.find("half.bmp ist fehlgeschlagen"), std::string::npos) << Log;
  // The message names the file to be written, hence bomb.bmp for the source bomb.ico.
  EXPECT_NE(Log.find("bomb.bmp ist fehlgeschlagen"), std::string::npos) << Log;
  // An empty directory also rules out partly written or temporary files.
  EXPECT_TRUE(std::filesystem::is_empty(Tmp / "out"));
}

}  // namespace
