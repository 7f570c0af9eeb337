#include <gtest/gtest.h>

#include "app/ConversionRun.h"
#include "app/Tools.h"
#include "platform/Exceptions.h"
#include "formats/FormatReaders.h"
#include "picture/Picture.h"
#include "platform/Bitmap.h"
#include "support/TestSupport.h"

using namespace kw;

namespace {
// Records what the run shows; cancels after a given number of processed files.
class TRecordingView : public TRunView {
public:
  std::vector<std::string> Log, Reasons;
  std::string Panels[3];
  int ProgressMax = -99, Progress = -99, Processed = 0, CancelAfter = -1, Shown = 0;
  bool CloseVisible = true;
  std::vector<int> ProgressSeen;

  void SetCloseButtonVisible(bool V) override { CloseVisible = V; }
  void ClearLog() override { Log.clear(); }
  void AddLogLine(const std::string& L) override { Log.push_back(L); }
  void FailureReason(const std::string& M) override { Reasons.push_back(M); }
  void SetProgressMax(int M) override { ProgressMax = M; }
  void SetProgress(int P) override { Progress = P, ProgressSeen.push_back(P); }
  void SetPanelText(int I, const std::string& T) override { Panels[I] = T; }
  void ShowStatus() override { ++Shown; }
  void ProcessMessages() override { ++Processed; }
  bool CancelRequested() const override { return CancelAfter >= 0 && Processed >= CancelAfter; }
  bool AskJPEGSettings(int&, bool&) override { return AnswerJPEGDialog; }
  bool AnswerJPEGDialog = false;
};

// A small valid 24-bit Windows bitmap, written by our own writer.
void WriteSampleBitmap(const std::filesystem::path& File) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(3, 2);
  B.SaveToFile(File);
}
}  // namespace

TEST(StripFileExt, RemovesTheLastExtensionOfTheName) {
  const std::pair<const char*, const char*> Cases[] = {
      {"D:\\x\\Foto.Tif", "D:\\x\\Foto"}, {"D:\\x\\archiv.tar.gif", "D:\\x\\archiv.tar"},
      {"D:\\x\\README", "D:\\x\\README"}, {"D:\\x.y\\README", "D:\\x.y\\README"},
      {"/home/a.b/bild", "/home/a.b/bild"}, {"/home/a/bild.", "/home/a/bild"},
      {"C:bild.gif", "C:bild"},           {".profile", ""},
  };
  for (auto [In, Out] : Cases) EXPECT_EQ(StripFileExt(In), Out) << In;
}

TEST(BuildTargetFileName, JoinsFolderBaseNameAndExtension) {
  struct Case {
    const char* Source;
    const char* Dir;
    const char* Ext;
    const char* Target;
  };
  const Case Cases[] = {
      {"D:\\x\\Foto.Tif", "C:\\Bilder", "jpg", "C:\\Bilder\\Foto.jpg"},
      {"D:\\x\\Foto.Tif", "C:\\Bilder\\", "jpg", "C:\\Bilder\\Foto.jpg"},
      {"D:\\x\\scan.pcx", "", "bmp", "D:\\x\\scan.bmp"},
      {"D:\\x\\archiv.tar.gif", "", "tga", "D:\\x\\archiv.tar.tga"},
      {"D:\\x\\README", "", "bmp", "D:\\x\\README.bmp"},
      {"/home/anna/Bilder/Foto.Tif", "/tmp/out", "jpg", "/tmp/out/Foto.jpg"},
      {"/home/anna/Bilder/Foto.Tif", "/tmp/out/", "jpg", "/tmp/out/Foto.jpg"},
      {"/home/anna/Bilder/scan.pcx", "", "bmp", "/home/anna/Bilder/scan.bmp"},
      {"Foto.gif", "", "bmp", "Foto.bmp"},
      {"/daten/Größe 1.PNG", "", "bmp", "/daten/Größe 1.bmp"},
  };
  for (const Case& C : Cases) {
    TRecordingView View;
    TConversionRun Run(View, {C.Source}, C.Dir);
    EXPECT_EQ(Run.BuildTargetFileName(0, C.Ext), C.Target) << C.Source;
  }
}

TEST(ConversionRun, LogsCountsAndGoesOnAfterFailures) {
  RegisterAllFormats();
  kwtest::TTempDir Src, Out;
  WriteSampleBitmap(Src / "gut.bmp");
  std::vector<std::string> Files = {(Src / "gut.bmp").string(), (Src / "fehlt.bmp").string(),
                                    (Src / "bild.xyz").string(), (Src / "gut.bmp").string()};
  TRecordingView View;
  TConversionRun Run(View, Files, Out.Path().string());
  Run.Run(*FindTargetFormat("bmp"));
  const std::string O = Out.Path().string() + "/";
  std::vector<std::string> Expected = {
      "Starte Konvertierung von " + Files[0], "Konvertierung nach " + O + "gut.bmp erfolgreich",
      "Starte Konvertierung von " + Files[1], "Konvertierung nach " + O + "fehlt.bmp ist fehlgeschlagen",
      "Starte Konvertierung von " + Files[2], "Konvertierung nach " + O + "bild.bmp ist fehlgeschlagen",
      "Starte Konvertierung von " + Files[3], "Konvertierung nach " + O + "gut.bmp erfolgreich"};
  EXPECT_EQ(View.Log, Expected);
  EXPECT_EQ(View.Panels[0], "Erfolgreich: 2");
  EXPECT_EQ(View.Panels[1], "Fehlgeschlagen: 2");
  EXPECT_EQ(View.Panels[2], "Gesamt: 4 (von 4)");
  EXPECT_EQ(View.ProgressMax, 3);
  EXPECT_EQ(View.ProgressSeen, (std::vector<int>{0, 0, 1, 2, 3, 0}));
  EXPECT_EQ(View.Processed, 4);
  EXPECT_EQ(View.Shown, 1);
  EXPECT_TRUE(View.CloseVisible);
  ASSERT_EQ(View.Reasons.size(), 2u);
  EXPECT_EQ(View.Reasons[1], "Unbekannte Bilddateierweiterung (.xyz)");
  EXPECT_FALSE(std::filesystem::exists(Out / "fehlt.bmp"));
  EXPECT_FALSE(std::filesystem::exists(Out / "bild.bmp"));
}

// Every row of the target table converts through the run into a file that reads back.
TEST(ConversionRun, EveryTargetWritesAFileThatReadsBack) {
  RegisterAllFormats();
  kwtest::TTempDir Src, Out;
  WriteSampleBitmap(Src / "a.bmp");
  for (const TTargetFormat& Target : TargetFormats()) {
    SCOPED_TRACE(Target.Extension);
    TRecordingView View;
    View.AnswerJPEGDialog = true;
    TConversionRun Run(View, {(Src / "a.bmp").string()}, Out.Path().string());
    Run.Run(Target);
    EXPECT_EQ(Run.Successes(), 1);
    EXPECT_EQ(FindTargetFormat(Target.Extension), &Target);
    TBitmap Back;
    EXPECT_TRUE(LoadPictureIntoBitmap(Out / (std::string("a.") + Target.Extension), Back));
    EXPECT_EQ(Back.Width(), 3);
  }
  EXPECT_EQ(FindTargetFormat("jpeg"), FindTargetFormat("jpg"));
  EXPECT_EQ(FindTargetFormat("gif"), nullptr);
}

TEST(ConversionRun, CancelStopsAfterTheCurrentFile) {
  RegisterAllFormats();
  kwtest::TTempDir Src;
  WriteSampleBitmap(Src / "a.bmp");
  for (int N : {1, 3}) {
    for (int K = 1; K <= N; ++K) {
      TRecordingView View;
      View.CancelAfter = K;
      TConversionRun Run(View, std::vector<std::string>(size_t(N), (Src / "a.bmp").string()), "");
      Run.Run(*FindTargetFormat("bmp"));
      EXPECT_EQ(View.Panels[2], "Gesamt: " + std::to_string(K) + " (von " + std::to_string(N) + ")");
      EXPECT_EQ(View.Progress, 0);
      EXPECT_EQ(View.ProgressMax, N - 1);
    }
  }
}

TEST(ConversionRun, FailedWriteLeavesTheTargetUntouched) {
  RegisterAllFormats();
  kwtest::TTempDir Src;
  WriteSampleBitmap(Src / "a.bmp");
  kwtest::WriteFileBytes(Src / "a.tga.bmp", {1, 2, 3});
  TRecordingView View;
  TConversionRun Run(View, {(Src / "a.bmp").string()}, "");
  int Calls = 0;
  Run.ConvertFiles("bmp", [&](TBitmap& B, const std::filesystem::path& T) {
    ++Calls;
    TSafeFileWriter W(T);
    W.Stream().WriteBuffer("partial", 7);
    (void)B;
    throw Exception("disk full");  // never committed
  });
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(Run.Failures(), 1);
  // The source, which is also the target here, is still the original file; no temporary remains.
  TBitmap Back;
  Back.LoadFromFile(Src / "a.bmp");
  EXPECT_EQ(Back.Width(), 3);
  int Count = 0;
  for (auto& E : std::filesystem::directory_iterator(Src.Path())) (void)E, ++Count;
  EXPECT_EQ(Count, 2);
}
