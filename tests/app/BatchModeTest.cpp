#include <gtest/gtest.h>

#include <sstream>

#include "app/BatchMode.h"
#include "platform/Bitmap.h"
#include "support/TestSupport.h"

using namespace kw;

namespace {
struct TResult {
  int Status;
  std::string Out, Err;
};
TResult Batch(const std::vector<std::string>& Args) {
  std::ostringstream Out, Err;
  int Status = RunBatchMode(Args, Out, Err);
  return {Status, Out.str(), Err.str()};
}
}  // namespace

TEST(BatchMode, WrongUsageEndsWithStatus2) {
  const std::vector<std::vector<std::string>> Cases = {
      {"--to"},        {"--to", "png", "a.bmp"},          {"--to", "bmp"},
      {"--to", "bmp", "--quality", "101", "a.bmp"},       {"--to", "jpg", "--quality", "x", "a.bmp"},
      {"--to", "bmp", "--colour", "a.bmp"},
  };
  for (const auto& Args : Cases) {
    TResult R = Batch(Args);
    EXPECT_EQ(R.Status, 2) << Args.back();
    EXPECT_NE(R.Err.find("Aufruf: kolwerra"), std::string::npos);
    EXPECT_EQ(R.Out, "");
  }
  EXPECT_TRUE(IsBatchMode({"a.bmp", "--to", "bmp"}));
  EXPECT_TRUE(IsBatchMode({"--to=bmp"}));
  EXPECT_FALSE(IsBatchMode({"a.bmp", "b.tif"}));
}

TEST(BatchMode, ConvertsAndReportsEachFile) {
  kwtest::TTempDir Src, Out;
  auto Good = Src / "Bild mit Größe.bmp";
  TBitmap B;
  B.SetPixelFormat(pf8bit);
  B.SetSize(5, 4);
  B.SaveToFile(Good);
  std::filesystem::create_directory(Src / "ordner.bmp");
  TResult R = Batch({"--to", "bmp", "--target-dir", Out.Path().string(), Good.string(),
                     (Src / "ordner.bmp").string()});
  EXPECT_EQ(R.Status, 1);
  const std::string O = Out.Path().string() + "/";
  EXPECT_EQ(R.Out, "Starte Konvertierung von " + Good.string() + "\n" +
                       "Konvertierung nach " + O + "Bild mit Größe.bmp erfolgreich\n" +
                       "Starte Konvertierung von " + (Src / "ordner.bmp").string() + "\n" +
                       "Konvertierung nach " + O + "ordner.bmp ist fehlgeschlagen\n" +
                       "Erfolgreich: 1\nFehlgeschlagen: 1\nGesamt: 2 (von 2)\n");
  EXPECT_EQ(R.Err.rfind("  Grund: ", 0), 0u) << R.Err;
  TBitmap Back;
  Back.LoadFromFile(Out / "Bild mit Größe.bmp");
  EXPECT_EQ(Back.Width(), 5);
  EXPECT_EQ(Back.PixelFormat(), pf8bit);

  TResult AllGood = Batch({"--to=bmp", "--target-dir=" + Out.Path().string(), Good.string()});
  EXPECT_EQ(AllGood.Status, 0);
  EXPECT_EQ(AllGood.Err, "");
}

TEST(BatchMode, BinaryRunsWithoutDisplay) {
  kwtest::TTempDir Tmp;
  std::string Log;
  int Rc = kwtest::RunCommand("env -u DISPLAY -u QT_QPA_PLATFORM " + std::string(KOLWERRA_BINARY) + " --to bmp '" +
                                  (Tmp / "nicht da.gif").string() + "'",
                              &Log);
  EXPECT_EQ(Rc, 1) << Log;
  EXPECT_NE(Log.find("nicht da.bmp ist fehlgeschlagen"), std::string::npos) << Log;
  EXPECT_NE(Log.find("Gesamt: 1 (von 1)"), std::string::npos) << Log;
}
