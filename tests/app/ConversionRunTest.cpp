#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sys/stat.h>

#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "app/ConversionRun.h"
#include "app/Controls.h"
#include "app/ConvertingUnit.h"
#include "app/DirectoryEdit.h"
#include "app/MainUnit.h"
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
#ifdef _WIN32
      {"D:\\x\\Foto.Tif", "D:\\x\\Foto"}, {"D:\\x\\archiv.tar.gif", "D:\\x\\archiv.tar"},
      {"D:\\x\\README", "D:\\x\\README"}, {"D:\\x.y\\README", "D:\\x.y\\README"},
      {"C:bild.gif", "C:bild"},
#else
      // Backslashes and colons are ordinary characters of a name here.
      {"/a/x.y\\README", "/a/x"}, {"/a/Foto 10:15:39.bmp", "/a/Foto 10:15:39"},
#endif
      {"/home/a.b/bild", "/home/a.b/bild"}, {"/home/a/bild.", "/home/a/bild"},
      {".profile", ""},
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
#ifdef _WIN32
      {"D:\\x\\Foto.Tif", "C:\\Bilder", "jpg", "C:\\Bilder\\Foto.jpg"},
      {"D:\\x\\Foto.Tif", "C:\\Bilder\\", "jpg", "C:\\Bilder\\Foto.jpg"},
      {"D:\\x\\scan.pcx", "", "bmp", "D:\\x\\scan.bmp"},
      {"D:\\x\\archiv.tar.gif", "", "tga", "D:\\x\\archiv.tar.tga"},
      {"D:\\x\\README", "", "bmp", "D:\\x\\README.bmp"},
#else
      // A Windows-style name is one file name here; a colon does not end a folder.
      {"D:\\x\\scan.pcx", "", "bmp", "D:\\x\\scan.bmp"},
      {"D:\\x\\Foto.Tif", "/tmp/C:\\", "jpg", "/tmp/C:\\/D:\\x\\Foto.jpg"},
      {"/b/Foto 10:15:39.bmp", "", "jpg", "/b/Foto 10:15:39.jpg"},
#endif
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
      // The same target twice in one run: the later one gets _2 rather than replacing the first.
      "Starte Konvertierung von " + Files[3], "Konvertierung nach " + O + "gut_2.bmp erfolgreich"};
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
  EXPECT_TRUE(std::filesystem::exists(Out / "gut_2.bmp"));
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

// Cancel is seen after the K-th finished file: no file starts after that, the ones in flight
// finish. Files start in list order, at most Jobs at once. With one job exactly K files are done;
// with more, at most Jobs - 1 others were in flight, fewer when files finished together before
// the run looked (it starts the next files only after taking in every finished one).
TEST(ConversionRun, CancelStopsAfterTheFilesInFlight) {
  RegisterAllFormats();
  kwtest::TTempDir Src;
  std::vector<std::string> Files;  // five files with five targets, so none waits for another
  for (int i = 0; i < 5; ++i) {
    Files.push_back((Src / ("a" + std::to_string(i) + ".bmp")).string());
    WriteSampleBitmap(Files.back());
  }
  for (int Jobs : {1, 2, 3}) {
    for (int N : {1, 3, 5}) {
      for (int K = 1; K <= N; ++K) {
        SCOPED_TRACE(testing::Message() << Jobs << " jobs, " << N << " files, cancel after " << K);
        TRecordingView View;
        View.CancelAfter = K;
        TConversionRun Run(View, std::vector<std::string>(Files.begin(), Files.begin() + N), "", Jobs);
        Run.Run(*FindTargetFormat("bmp"));
        const int Done = Run.Successes() + Run.Failures();
        EXPECT_GE(Done, K);
        EXPECT_LE(Done, std::min(N, Jobs + K - 1));
        if (Jobs == 1) EXPECT_EQ(Done, K);
        EXPECT_EQ(View.Processed, Done);
        EXPECT_EQ(View.Panels[2], "Gesamt: " + std::to_string(Done) + " (von " + std::to_string(N) + ")");
        EXPECT_EQ(View.Log.size(), size_t(2 * Done));
        EXPECT_EQ(View.Progress, 0);
        EXPECT_EQ(View.ProgressMax, N - 1);
      }
    }
  }
}

// Files finishing out of order are still logged in list order, each file's two lines together;
// counters and progress follow the finished files; the work runs off the calling thread.
TEST(ConversionRun, SeveralJobsKeepTheListsOrder) {
  RegisterAllFormats();
  kwtest::TTempDir Src, Out;
  std::vector<std::string> Files;
  for (int i = 0; i < 5; ++i) {
    Files.push_back((Src / ("a" + std::to_string(i) + ".bmp")).string());
    if (i != 3) WriteSampleBitmap(Files.back());  // a3.bmp is missing
  }
  // a0 waits for a1 and a1 for a2 to be written, so the first three finish backwards.
  std::promise<void> Written[3];
  const std::shared_future<void> WrittenDone[3] = {Written[0].get_future().share(), Written[1].get_future().share(),
                                                   Written[2].get_future().share()};
  std::mutex M;
  std::vector<std::string> FinishOrder;
  std::set<std::thread::id> Threads;
  TRecordingView View;
  TConversionRun Run(View, Files, Out.Path().string(), 3);
  Run.ConvertFiles("bmp", [&](TBitmap& B, const std::filesystem::path& T) {
    const std::string Name = T.stem().string();
    const int i = Name[1] - '0';
    // A guard against a hang if the files ran one after another, not a timing.
    if (i < 2 && WrittenDone[i + 1].wait_for(std::chrono::seconds(60)) != std::future_status::ready)
      throw Exception("not run in parallel");
    B.SaveToFile(T);
    std::lock_guard L(M);
    FinishOrder.push_back(Name);
    Threads.insert(std::this_thread::get_id());
    if (i < 3) Written[i].set_value();
  });
  std::vector<std::string> Expected;
  for (int i = 0; i < 5; ++i) {
    const std::string Target = Out.Path().string() + "/a" + std::to_string(i) + ".bmp";
    Expected.push_back("Starte Konvertierung von " + Files[size_t(i)]);
    Expected.push_back("Konvertierung nach " + Target + (i == 3 ? " ist fehlgeschlagen" : " erfolgreich"));
  }
  EXPECT_EQ(View.Log, Expected);
  // a4 may start once a2 is done and finish before a0: only the first three's order is fixed.
  std::vector<std::string> FirstThree;
  std::copy_if(FinishOrder.begin(), FinishOrder.end(), std::back_inserter(FirstThree),
               [](const std::string& Name) { return Name < "a3"; });
  EXPECT_EQ(FirstThree, (std::vector<std::string>{"a2", "a1", "a0"}));
  EXPECT_EQ(View.Panels[0], "Erfolgreich: 4");
  EXPECT_EQ(View.Panels[2], "Gesamt: 5 (von 5)");
  EXPECT_EQ(View.Reasons.size(), 1u);
  EXPECT_EQ(View.ProgressSeen, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(View.Processed, 5);
  EXPECT_FALSE(Threads.contains(std::this_thread::get_id()));
}

// Two files whose targets clash never write at once: the later one in the list gets its own name.
TEST(ConversionRun, FilesWithOneTargetWriteItInListOrder) {
  RegisterAllFormats();
  kwtest::TTempDir A, B, Out;
  TBitmap Large;  // slow to convert, so a second file started beside it would overlap
  Large.SetPixelFormat(pf24bit);
  Large.SetSize(1500, 1000);
  Large.SaveToFile(A / "x.bmp");
  WriteSampleBitmap(B / "x.bmp");
  WriteSampleBitmap(B / "y.bmp");
  std::atomic<int> Writing = 0, MostAtOnce = 0;
  TRecordingView View;
  TConversionRun Run(View, {(A / "x.bmp").string(), (B / "x.bmp").string(), (B / "y.bmp").string()},
                     Out.Path().string(), 3);
  Run.ConvertFiles("bmp", [&](TBitmap& Bitmap, const std::filesystem::path& T) {
    const bool X = T.filename() == "x.bmp";
    if (X) MostAtOnce = std::max<int>(MostAtOnce, ++Writing);
    Bitmap.SaveToFile(T);
    if (X) --Writing;
  });
  EXPECT_EQ(Run.Successes(), 3);
  EXPECT_EQ(MostAtOnce, 1);
  // The run names the later one x_2, so neither picture is lost.
  TBitmap Back;
  Back.LoadFromFile(Out / "x.bmp");
  EXPECT_EQ(Back.Width(), 1500);
  Back.LoadFromFile(Out / "x_2.bmp");
  EXPECT_EQ(Back.Width(), 3);
}

// The window during a run: while a file converts (its reader waits on a pipe that nothing has
// written yet), the window handles its events, and Cancel stops the run after that file.
TEST(ConversionRun, WindowStaysResponsiveDuringAFile) {
  kwtest::TTempDir Dir;
  const std::filesystem::path Pipe = Dir / "langsam.bmp";
  ASSERT_EQ(mkfifo(Pipe.c_str(), 0600), 0);
  WriteSampleBitmap(Dir / "a.bmp");
  WriteSampleBitmap(Dir / "b.bmp");
  std::filesystem::create_directory(Dir / "out");
  const auto Bytes = kwtest::ReadFileBytes(Dir / "a.bmp");
  TAAForm Form;
  Form.SetJobs(1);
  Form.AddFiles({QString::fromStdString(Pipe.string()), QString::fromStdString((Dir / "a.bmp").string()),
                 QString::fromStdString((Dir / "b.bmp").string())});
  Form.DirectoryEdit()->setText(QString::fromStdString((Dir / "out").string()));
  bool HandledDuringFile = false;
  auto OldPipeHandler = std::signal(SIGPIPE, SIG_IGN);  // the reader may give up before all is written
  QTimer::singleShot(0, &Form, [&] {
    HandledDuringFile = Form.StatusForm()->isVisible() && Form.StatusForm()->LogLines().isEmpty();
    QTest::mouseClick(Form.StatusForm()->CancelBtn(), Qt::LeftButton);
    kwtest::WriteFileBytes(Pipe, Bytes);  // now the first file can finish
  });
  Form.ConvertPicsBtnClick();
  std::signal(SIGPIPE, OldPipeHandler);
  EXPECT_TRUE(HandledDuringFile);
  EXPECT_EQ(Form.StatusForm()->StatusBar()->PanelText(2), "Gesamt: 1 (von 3)");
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
