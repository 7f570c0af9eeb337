/*
 * Tests the command-line conversion mode at three levels. Most cases call RunBatchMode in-process
 * with string streams and compare status, output and the files left on disk. The naming rules
 * behind the targets are checked separately through PlanTargets, with a callback standing in for
 * the file system. The BatchBinary tests start the built program through a shell or fork, because
 * the display, the loadable Qt module and signals can only be observed in a real process. Pictures
 * are made in fresh temporary folders, so a test depends on no earlier one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "app/BatchMode.h"
#include "app/BatchProgress.h"
#include "app/TargetNames.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"
#include "support/TestSupport.h"

using namespace kw;
namespace fs = std::filesystem;

namespace {
// Keeps the two streams apart, so a test can require one to be empty while the other carries the
// text.
struct TResult {
  int Status;
  std::string Out, Err;
};
// Terminal is false unless a test asks for it, which keeps the progress line out of Err.
TResult Batch(const std::vector<std::string>& Args, const std::string& Input = "", bool Terminal = false) {
  std::ostringstream Out, Err;
  std::istringstream In(Input);
  int Status = RunBatchMode(Args, Out, Err, In, Terminal);
  return {Status, Out.str(), Err.str()};
}

// Missing parent folders are created first, so a table entry such as $S/d/unter/tiefer/b.bmp needs
// no setup of its own. The default width of 5 is what the table test expects in the converted
// pictures; change both together.
void SmallBitmap(const fs::path& File, int Width = 5) {
  fs::create_directories(File.parent_path());
  TBitmap B;
  B.SetPixelFormat(pf8bit);
  B.SetSize(Width, 4);
  B.SaveToFile(File);
}

// The search resumes behind the inserted text, so a To that contains From is not replaced again.
// From must not be empty: it would match at every position and the loop would not end.
std::string Replace(std::string S, const std::string& From, const std::string& To) {
  for (size_t At = 0; (At = S.find(From, At)) != std::string::npos; At += To.size()) S.replace(At, From.size(), To);
  return S;
}

// The build has to define this macro as the path of the program; there is no fallback here.
const std::string kBinary = KOLWERRA_BINARY;
}  // namespace

TEST(BatchMode, WrongUsageEndsWithStatus2) {
  // The rows cover an option without its value (also at the very end of the line), words outside
  // the accepted set, a run with no source, quality values that are refused, an unknown option and
  // a list file that cannot be opened.
  const std::vector<std::vector<std::string>> Cases = {
      {"--to"},
      {"--to", "gif", "a.bmp"},
      {"--to", "bmp"},
      {"--to", "bmp", "--quality", "101", "a.bmp"},
      {"--to", "jpg", "--quality", "x", "a.bmp"},
      {"--to", "bmp", "--colour", "a.bmp"},
      {"--to", "bmp", "--existing", "keep", "a.bmp"},
      {"--to", "bmp", "--files-from", "/nicht/da/liste.txt"},
      {"--to", "bmp", "a.bmp", "--target-dir"},
  };
  for (const auto& Args : Cases) {
    TResult R = Batch(Args);
    EXPECT_EQ(R.Status, 2) << Args.back();
    // The usage text belongs on standard error; standard output stays empty, so whoever reads the
    // results there gets no stray lines.
    EXPECT_NE(R.Err.find("Aufruf: kolwerra"), std::string::npos) << R.Err;
    EXPECT_EQ(R.Out, "");
  }
  // --to selects batch mode wherever it stands and also in the form with an equals sign, but a
  // lone -- ends the options before it.
  EXPECT_TRUE(IsBatchMode({"a.bmp", "--to", "bmp"}));
  EXPECT_TRUE(IsBatchMode({"--to=bmp"}));
  EXPECT_FALSE(IsBatchMode({"a.bmp", "b.tif"}));
  EXPECT_FALSE(IsBatchMode({"--", "--to"}));  // a file named --to
}

// Each case: the files made first ($S the source folder, $O the target folder; "alt:" files hold
// the text "alt"), the command line, and what must come out.
TEST(BatchMode, CommandLinesTable) {
  // The rows below are brace-initialised in field order, so a new field has to be added at the
  // same place in each row, or at the end.
  struct TCase {
    const char* Name;
    std::vector<std::string> Make;
    std::vector<std::string> Args;
    // Text served as standard input; it matters only for --files-from -.
    std::string Input;
    int Status;
    std::vector<std::string> Lines;     // standard output, line by line
    std::vector<std::string> Pictures;  // files that must now be readable bitmaps
    std::vector<std::string> Old;       // files that must still hold "alt"
  };
  const std::string Ok = " erfolgreich";
  // In the --files-from row four input lines give three sources: the blank line is dropped and the
  // \r before the line end is not part of "b c.bmp". The missing third file makes the status 1,
  // and its failure line appears even though --quiet hides the success lines.
  const std::vector<TCase> Cases = {
      {"colons and backslashes are part of a name",
       {"$S/Foto 10:15:39.bmp", "$S/C:\\x\\bild.bmp"},
       {"--to", "bmp", "--target-dir", "$O", "$S/Foto 10:15:39.bmp", "$S/C:\\x\\bild.bmp"},
       "",
       0,
       {"Starte Konvertierung von $S/Foto 10:15:39.bmp", "Konvertierung nach $O/Foto 10:15:39.bmp" + Ok,
        "Starte Konvertierung von $S/C:\\x\\bild.bmp", "Konvertierung nach $O/C:\\x\\bild.bmp" + Ok,
        "Erfolgreich: 2", "Fehlgeschlagen: 0", "Gesamt: 2 (von 2)"},
       {"$O/Foto 10:15:39.bmp", "$O/C:\\x\\bild.bmp"},
       {}},
      {"the later of two sources with one target gets _2, _3",
       {"$S/bild.bmp", "$S/bild.dib", "$S/x/bild.bmp"},
       {"--to", "bmp", "--target-dir", "$O", "-q", "$S/bild.bmp", "$S/bild.dib", "$S/x/bild.bmp"},
       "",
       0,
       {"Erfolgreich: 3", "Fehlgeschlagen: 0", "Gesamt: 3 (von 3)"},
       {"$O/bild.bmp", "$O/bild_2.bmp", "$O/bild_3.bmp"},
       {}},
      {"clash names appear in the success line; beside the source, the source itself is replaced",
       {"$S/a.bmp", "$S/a.dib"},
       {"--to", "bmp", "$S/a.bmp", "$S/a.dib"},
       "",
       0,
       {"Starte Konvertierung von $S/a.bmp", "Konvertierung nach $S/a.bmp" + Ok, "Starte Konvertierung von $S/a.dib",
        "Konvertierung nach $S/a_2.bmp" + Ok, "Erfolgreich: 2", "Fehlgeschlagen: 0", "Gesamt: 2 (von 2)"},
       {"$S/a.bmp", "$S/a_2.bmp"},
       {}},
      {"--existing replace (the default) replaces what was there",
       {"$S/a.bmp", "alt:$O/a.bmp"},
       {"--to", "bmp", "--target-dir", "$O", "-q", "$S/a.bmp"},
       "",
       0,
       {"Erfolgreich: 1", "Fehlgeschlagen: 0", "Gesamt: 1 (von 1)"},
       {"$O/a.bmp"},
       {}},
      {"--existing skip leaves the file and says so",
       {"$S/a.bmp", "$S/b.bmp", "alt:$O/a.bmp"},
       {"--to", "bmp", "--target-dir", "$O", "--existing", "skip", "$S/a.bmp", "$S/b.bmp"},
       "",
       0,
       {"Übersprungen: $S/a.bmp ($O/a.bmp existiert bereits)", "Starte Konvertierung von $S/b.bmp",
        "Konvertierung nach $O/b.bmp" + Ok, "Erfolgreich: 1", "Fehlgeschlagen: 0", "Gesamt: 1 (von 1)",
        "Übersprungen: 1"},
       {"$O/b.bmp"},
       {"$O/a.bmp"}},
      {"--existing rename takes the next free name",
       {"$S/a.bmp", "$S/a.dib", "alt:$O/a.bmp", "alt:$O/a_2.bmp"},
       {"--to=bmp", "--target-dir=$O", "--existing=rename", "$S/a.bmp", "$S/a.dib"},
       "",
       0,
       {"Starte Konvertierung von $S/a.bmp", "Konvertierung nach $O/a_3.bmp" + Ok, "Starte Konvertierung von $S/a.dib",
        "Konvertierung nach $O/a_4.bmp" + Ok, "Erfolgreich: 2", "Fehlgeschlagen: 0", "Gesamt: 2 (von 2)"},
       {"$O/a_3.bmp", "$O/a_4.bmp"},
       {"$O/a.bmp", "$O/a_2.bmp"}},
      {"a folder gives the readable pictures directly in it, sorted",
       {"$S/d/b.bmp", "$S/d/a.dib", "alt:$S/d/notiz.txt", "$S/d/unter/c.bmp"},
       {"--to", "bmp", "--target-dir", "$O", "-q", "$S/d"},
       "",
       0,
       {"Erfolgreich: 2", "Fehlgeschlagen: 0", "Gesamt: 2 (von 2)"},
       {"$O/a.bmp", "$O/b.bmp"},
       {}},
      {"-r adds the subfolders and recreates them below the target folder",
       {"$S/d/b.bmp", "$S/d/unter/c.bmp", "$S/d/unter/tiefer/b.bmp"},
       {"--to", "bmp", "-r", "--target-dir", "$O", "$S/d/"},
       "",
       0,
       {"Starte Konvertierung von $S/d/b.bmp", "Konvertierung nach $O/b.bmp" + Ok,
        "Starte Konvertierung von $S/d/unter/c.bmp", "Konvertierung nach $O/unter/c.bmp" + Ok,
        "Starte Konvertierung von $S/d/unter/tiefer/b.bmp", "Konvertierung nach $O/unter/tiefer/b.bmp" + Ok,
        "Erfolgreich: 3", "Fehlgeschlagen: 0", "Gesamt: 3 (von 3)"},
       {"$O/b.bmp", "$O/unter/c.bmp", "$O/unter/tiefer/b.bmp"},
       {}},
      {"--files-from - reads one source per line; a missing one fails alone",
       {"$S/a.bmp", "$S/b c.bmp"},
       {"--to", "bmp", "--target-dir", "$O", "--quiet", "--files-from", "-"},
       "$S/a.bmp\n\n$S/b c.bmp\r\n$S/fehlt.bmp\n",
       1,
       {"Konvertierung nach $O/fehlt.bmp ist fehlgeschlagen", "Erfolgreich: 2", "Fehlgeschlagen: 1",
        "Gesamt: 3 (von 3)"},
       {"$O/a.bmp", "$O/b c.bmp"},
       {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // New folders for each case, so files left by one row cannot cause name clashes in the next.
    kwtest::TTempDir S, O;
    // Fills in the real folders: with /tmp/o as target folder, "$O/a.bmp" becomes "/tmp/o/a.bmp".
    // The same function serves file names, arguments, input and expected lines, so they agree on
    // the spelling of a path.
    auto Expand = [&](const std::string& T) {
      return Replace(Replace(T, "$S", Utf8(S.Path())), "$O", Utf8(O.Path()));
    };
    for (const std::string& M : C.Make) {
      // rfind with position 0 is a prefix test; substr(4) then cuts off the "alt:" marker.
      if (M.rfind("alt:", 0) == 0) {
        fs::create_directories(PathFromUtf8(Expand(M.substr(4))).parent_path());
        kwtest::WriteFileBytes(PathFromUtf8(Expand(M.substr(4))), {'a', 'l', 't'});
      } else {
        SmallBitmap(PathFromUtf8(Expand(M)));
      }
    }
    std::vector<std::string> Args;
    for (const std::string& A : C.Args) Args.push_back(Expand(A));
    TResult R = Batch(Args, Expand(C.Input));
    EXPECT_EQ(R.Status, C.Status) << R.Err;
    // The whole output is compared at once, so an extra line, a missing one or a changed order
    // fails the case.
    std::string Want;
    for (const std::string& L : C.Lines) Want += Expand(L) + "\n";
    EXPECT_EQ(R.Out, Want);
    for (const std::string& P : C.Pictures) {
      // Loading the file proves more than its existence: where "alt" text stood before, only a
      // real replacement can be read as a picture of width 5.
      TBitmap Back;
      EXPECT_NO_THROW(Back.LoadFromFile(PathFromUtf8(Expand(P)))) << P;
      EXPECT_EQ(Back.Width(), 5) << P;
    }
    for (const std::string& P : C.Old) {
      auto Bytes = kwtest::ReadFileBytes(PathFromUtf8(Expand(P)));
      EXPECT_EQ(std::string(Bytes.begin(), Bytes.end()), "alt") << P;
    }
  }
}

TEST(BatchMode, FailureReasonGoesToStandardError) {
  kwtest::TTempDir Src, Out;
  SmallBitmap(Src / "gut.bmp");
  // Three bytes that start with the bitmap signature but end inside the header, so the file exists
  // and still cannot be read.
  kwtest::WriteFileBytes(Src / "kaputt.bmp", {'B', 'M', 1});
  TResult R = Batch({"--to", "bmp", "--target-dir", Utf8(Out.Path()), Utf8(Src / "gut.bmp"), Utf8(Src / "kaputt.bmp")});
  EXPECT_EQ(R.Status, 1);
  // One joined string pins the order as well: the failure line comes directly before the three
  // counters.
  EXPECT_NE(R.Out.find("kaputt.bmp ist fehlgeschlagen\nErfolgreich: 1\nFehlgeschlagen: 1\nGesamt: 2 (von 2)\n"),
            std::string::npos)
      << R.Out;
  // The reason must be the very first thing on standard error, with no usage text or progress
  // before it.
  EXPECT_EQ(R.Err.rfind("  Grund: ", 0), 0u) << R.Err;
}

TEST(PlanTargets, ClashesAndExistingFiles) {
  const std::vector<std::string> Names = {"d/a.bmp", "d/a.bmp", "d/a_2.bmp", "d/b.bmp", "d/a.bmp"};
  // The plan asks this callback whether a name is already there, so no files are needed.
  auto None = [](const std::string&) { return false; };
  auto Plan = PlanTargets(Names, TExisting::Replace, None);
  std::vector<std::string> Got;
  for (auto& P : Plan) Got.push_back(P.Name);
  // The second a.bmp takes a_2, so the source really called a_2.bmp finds its name gone and
  // becomes a_2_2. The last a.bmp finds a and a_2 taken and gets a_3.
  EXPECT_EQ(Got, (std::vector<std::string>{"d/a.bmp", "d/a_2.bmp", "d/a_2_2.bmp", "d/b.bmp", "d/a_3.bmp"}));
  // Files there before the run: replace keeps the names, so the same run twice writes the same
  // files; skip marks them; rename avoids them and the names taken in the run.
  auto Existing = [](const std::string& N) { return N == "d/a.bmp" || N == "d/a_2.bmp" || N == "d/a_3.bmp"; };
  Plan = PlanTargets({"d/a.bmp", "d/a.bmp", "d/b.bmp"}, TExisting::Skip, Existing);
  EXPECT_TRUE(Plan[0].Skip);
  EXPECT_TRUE(Plan[1].Skip);
  EXPECT_FALSE(Plan[2].Skip);
  Plan = PlanTargets({"d/a.bmp", "d/a.bmp", "d/b.bmp"}, TExisting::Rename, Existing);
  // a, a_2 and a_3 exist, so the first source gets a_4; that name is then taken within the run and
  // the second moves on to a_5.
  EXPECT_EQ(Plan[0].Name, "d/a_4.bmp");
  EXPECT_EQ(Plan[1].Name, "d/a_5.bmp");
  EXPECT_EQ(Plan[2].Name, "d/b.bmp");
  // The dot in the folder x.y does not start an extension, so the number goes to the end of the
  // name.
  EXPECT_EQ(NumberedName("/x.y/README", 2), "/x.y/README_2");
}

TEST(BatchMode, ProgressLineOnlyOnATerminalAndNotWhenQuiet) {
  kwtest::TTempDir Src, Out;
  SmallBitmap(Src / "a.bmp");
  SmallBitmap(Src / "b.bmp");
  // The same arguments serve three runs. This works because existing targets are replaced by
  // default, so later runs find nothing to refuse.
  const std::vector<std::string> Args = {"--to", "bmp", "--target-dir", Utf8(Out.Path()), Utf8(Src.Path())};
  TResult Term = Batch(Args, "", true);
  // The carriage return moves back to the start of the line, so each state of the counter
  // overwrites the one before.
  EXPECT_NE(Term.Err.find("\r2 von 2 Dateien"), std::string::npos) << Term.Err;
  // These four characters are a carriage return and the terminal sequence that erases to the end
  // of the line.
  EXPECT_EQ(Term.Err.substr(Term.Err.size() - 4), "\r\x1b[K");  // the line is gone at the end
  EXPECT_EQ(Batch(Args, "", false).Err, "");
  std::vector<std::string> Quiet = Args;
  Quiet.push_back("-q");
  EXPECT_EQ(Batch(Quiet, "", true).Err, "");
  // With no file done there is no rate to compute, so speed and remaining time are left out.
  EXPECT_EQ(TProgressLine::Text(0, 40, 0.0), "0 von 40 Dateien");
  // 10 files in 4 seconds are 2.5 per second; the 30 left need 30 / 2.5 = 12 seconds. The decimal
  // comma is the German form.
  EXPECT_EQ(TProgressLine::Text(10, 40, 4.0), "10 von 40 Dateien, 2,5 Dateien/s, noch 0:12");
  // 7200 files left at one per second are 7200 seconds, which switches the time to hours, minutes
  // and seconds.
  EXPECT_EQ(TProgressLine::Text(1, 7201, 1.0), "1 von 7201 Dateien, 1,0 Dateien/s, noch 2:00:00");
}

TEST(BatchBinary, HelpVersionAndNoDisplay) {
  std::string Log;
  // Removing the display variables shows that the help needs no window system, even when the tests
  // run on a desktop.
  EXPECT_EQ(kwtest::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + kBinary + " --help", &Log), 0);
  for (const char* Option : {"--to bmp|jpg|tga|png|tif|webp", "--target-dir ORDNER", "--quality", "--progressive",
                             "--lossless", "--jobs N", "-r, --recursive", "--files-from DATEI|-", "--existing replace|skip|rename",
                             "-q, --quiet", "-h, --help", "--version", "Beispiele:"})
    EXPECT_NE(Log.find(Option), std::string::npos) << Option;
  EXPECT_EQ(kwtest::RunCommand("env -u DISPLAY " + kBinary + " --version", &Log), 0);
  // The exact comparison allows nothing beside the version line. KOLWERRA_VERSION must be a string
  // literal, since it is joined with its neighbours at compile time.
  EXPECT_EQ(Log, "kolwerra " KOLWERRA_VERSION "\n");

  // The window without a display (none set, or one that cannot be reached): one German line
  // that names the batch mode, status 2.
  for (const char* Env : {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ",
                          "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:987 "}) {
    // A source without --to asks for the window, which cannot open here.
    EXPECT_EQ(kwtest::RunCommand(std::string(Env) + kBinary + " bild.bmp", &Log), 2) << Env;
    EXPECT_NE(Log.find("Keine grafische Anzeige"), std::string::npos) << Log;
    EXPECT_NE(Log.find("--to"), std::string::npos);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), '\n'), 1) << Log;
  }
}

// Qt lies in the module beside the program, opened only for a picture that draws with it (a
// metafile) or for the window. Without the module the window says so and the metafile fails
// alone.
TEST(BatchBinary, OpensTheQtModuleOnlyWhenNeeded) {
  kwtest::TTempDir Tmp;
  SmallBitmap(Tmp / "a.bmp");
  fs::copy_file(kwtest::Fixture("metafile/shapes.wmf"), Tmp / "b.wmf");
  fs::create_directories(Tmp / "out");
  // Starts with a space, so it can be appended directly to an option or a program name.
  const std::string Files = " " + kwtest::ShellQuote(Utf8(Tmp / "a.bmp")) + " " + kwtest::ShellQuote(Utf8(Tmp / "b.wmf"));
  // LD_DEBUG=libs makes the dynamic loader report the libraries it searches for, and the log
  // captures that beside the program's own output. This is how the checks below see whether Qt was
  // touched.
  auto Run = [&](const std::string& Binary, const std::string& Args, std::string& Log) {
    return kwtest::RunCommand("env -u DISPLAY -u QT_QPA_PLATFORM LD_DEBUG=libs " + Binary +
                                  " --existing replace --target-dir " + kwtest::ShellQuote(Utf8(Tmp / "out")) + " " +
                                  Args,
                              &Log);
  };
  std::string Log;
  EXPECT_EQ(Run(kBinary, "--to png " + kwtest::ShellQuote(Utf8(Tmp / "a.bmp")), Log), 0) << Log;
  // A plain bitmap must convert without the loader even looking for Qt.
  EXPECT_EQ(Log.find("libQt6"), std::string::npos) << Log;
  EXPECT_EQ(Run(kBinary, "--to png" + Files, Log), 0) << Log;
  EXPECT_NE(Log.find("kolwerra-qt.so"), std::string::npos) << Log;
  EXPECT_TRUE(fs::is_regular_file(Tmp / "out/b.png"));

  // Only the program is copied, so the module that normally lies beside it is absent from the new
  // folder.
  const fs::path Alone = Tmp / "alone/kolwerra";
  fs::create_directories(Alone.parent_path());
  fs::copy_file(kBinary, Alone);
  // The bitmap still succeeds and the metafile fails, which makes the status 1 rather than 0.
  EXPECT_EQ(Run(Alone.string(), "--to bmp" + Files, Log), 1) << Log;
  EXPECT_NE(Log.find("a.bmp erfolgreich"), std::string::npos) << Log;
  EXPECT_NE(Log.find("b.bmp ist fehlgeschlagen"), std::string::npos) << Log;
  // The message is expected to name the resolved path, so the temporary folder is canonicalised in
  // case it is reached through a symbolic link.
  EXPECT_NE(Log.find("Grund: Metafile: the drawing module kolwerra-qt.so cannot be loaded (no file " +
                     Utf8(fs::canonical(Tmp.Path())) +
                     "/alone/kolwerra-qt.so or "),
            std::string::npos)
      << Log;
  // The offscreen platform removes the need for a display, so the missing module is the only
  // reason left for the window to fail.
  EXPECT_EQ(kwtest::RunCommand("env QT_QPA_PLATFORM=offscreen " + Alone.string() + Files, &Log), 2) << Log;
  EXPECT_EQ(Log.rfind("kolwerra: Das Fenster kann nicht öffnen, sein Modul kolwerra-qt.so lässt sich nicht laden", 0), 0)
      << Log;
  EXPECT_EQ(std::count(Log.begin(), Log.end(), '\n'), 1) << Log;
}

TEST(BatchBinary, RunsWithoutDisplay) {
  kwtest::TTempDir Tmp;
  std::string Log;
  // The missing source has a space in its name, hence the quoting; the failure line names the
  // target, so .gif turns into .bmp.
  int Rc = kwtest::RunCommand("env -u DISPLAY -u QT_QPA_PLATFORM " + kBinary + " --to bmp " +
                                  kwtest::ShellQuote(Utf8(Tmp / "nicht da.gif")),
                              &Log);
  EXPECT_EQ(Rc, 1) << Log;
  EXPECT_NE(Log.find("nicht da.bmp ist fehlgeschlagen"), std::string::npos) << Log;
  EXPECT_NE(Log.find("Gesamt: 1 (von 1)"), std::string::npos) << Log;
}

// Ctrl+C while a file is in flight: that file finishes, the rest is left, the counters follow
// and the status is 130. A named pipe as the second source holds the run there until the test
// has sent the signal.
TEST(BatchBinary, CtrlCStopsAfterTheFileInFlight) {
  kwtest::TTempDir Src, Out;
  SmallBitmap(Src / "a.bmp");
  ASSERT_EQ(mkfifo((Src / "b.bmp").c_str(), 0600), 0);
  SmallBitmap(Src / "c.bmp");
  int Pipe[2];
  // Carries the child's standard output to the test, which has to read it while the child is still
  // running.
  ASSERT_EQ(pipe(Pipe), 0);
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    dup2(Pipe[1], 1);
    close(Pipe[0]);
    // With one job the files are taken strictly one after another; with more, c.bmp could start
    // while b.bmp waits.
    execl(kBinary.c_str(), "kolwerra", "--to", "bmp", "--jobs", "1", "--target-dir", Out.Path().c_str(), (Src / "a.bmp").c_str(),
          (Src / "b.bmp").c_str(), (Src / "c.bmp").c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the child without running the exit handlers or
    // flushing the buffers it inherited from the test process.
    _exit(127);
  }
  // The parent has to give up its copy of the writing end, or the reads below would never report
  // the end of the output.
  close(Pipe[1]);
  std::string Output;
  char Buf[256];
  // A file's lines appear once it is done: wait for a's, then for b's reader to open the pipe
  // (opening the writing end returns only then), so b is the file in flight.
  const std::string Waiting = "Konvertierung nach " + (Out / "a.bmp").string() + " erfolgreich\n";
  // A read may return part of a line or several lines, so the text is collected and searched as a
  // whole. If the child ends early, read returns 0 and the assertion after the loop reports what
  // came.
  while (Output.find(Waiting) == std::string::npos) {
    ssize_t N = read(Pipe[0], Buf, sizeof Buf);
    if (N <= 0) break;
    Output.append(Buf, static_cast<size_t>(N));
  }
  ASSERT_NE(Output.find(Waiting), std::string::npos) << Output;
  const int Fifo = open((Src / "b.bmp").c_str(), O_WRONLY);
  ASSERT_GE(Fifo, 0);
  kill(Child, SIGINT);
  // Gives the child time to take in the signal before its current file is able to finish.
  usleep(200 * 1000);
  // Now let the file in flight go on: a bitmap through the pipe.
  {
    // The bytes of a.bmp serve as the content of b.bmp. Closing the pipe afterwards tells the
    // reader that the picture is complete.
    auto Bytes = kwtest::ReadFileBytes(Src / "a.bmp");
    EXPECT_EQ(write(Fifo, Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
    close(Fifo);
  }
  // The rest is read up to its end before waitpid, so the child cannot block on a full pipe while
  // the test waits for it.
  ssize_t N;
  while ((N = read(Pipe[0], Buf, sizeof Buf)) > 0) Output.append(Buf, static_cast<size_t>(N));
  close(Pipe[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  // The child must end by itself; a process killed by the signal would not count as exited. 130 is
  // the shell convention of 128 plus signal number 2.
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 130);
  // Not even a start line for c.bmp may appear, while a.bmp and b.bmp are counted: 2 of 3.
  EXPECT_EQ(Output.find("c.bmp"), std::string::npos) << Output;
  EXPECT_NE(Output.find("Gesamt: 2 (von 3)\n"), std::string::npos) << Output;
  EXPECT_FALSE(fs::exists(Out / "c.bmp"));
}
