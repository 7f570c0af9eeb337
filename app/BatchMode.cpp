/*
 * Runs a conversion without a window and turns its outcome into an exit status. The arguments
 * become options, then source names, then a list of sources with one planned target each. What is
 * not skipped goes to a TConversionRun, which reports back through TConsoleView. Ctrl+C travels
 * the other way: the signal handler sets a flag that the view hands to the run when asked. Usage
 * errors return before any conversion starts.
 */
#include "app/BatchMode.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/BatchOptions.h"
#include "app/BatchProgress.h"
#include "app/BatchSources.h"
#include "app/ConversionRun.h"
#include "app/TargetNames.h"
#include "app/Tools.h"
#include "formats/FormatReaders.h"
#include "picture/Picture.h"
#include "platform/FileNames.h"
#include "platform/Streams.h"

namespace kw {

namespace {

// The signal handler writes this and CancelRequested reads it. volatile sig_atomic_t is the type
// the language allows a handler to write.
volatile std::sig_atomic_t GInterrupted = 0;  // Ctrl+C: stop after the files in flight

extern "C" void OnInterrupt(int) {
  GInterrupted = 1;
  // A second Ctrl+C ends the program at once.
  std::signal(SIGINT, SIG_DFL);
}

bool StartsWith(const std::string& S, const std::string& Prefix) { return S.rfind(Prefix, 0) == 0; }
bool EndsWith(const std::string& S, const std::string& Suffix) {
  return S.size() >= Suffix.size() && S.compare(S.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}
// The parts of a run's text around its file name.
std::string Before(const std::string& Text) { return Text.substr(0, Text.find('\x01')); }
// For "A \x01 B", Before gives "A " and this gives " B". Without the marker find returns npos,
// npos + 1 wraps to 0 and the whole text comes back.
std::string After(const std::string& Text) { return Text.substr(Text.find('\x01') + 1); }

// Console side of a run. The run sends only finished text lines, so the view recognises start and
// failure lines by comparing them with the fixed parts of the run's own texts. Calls that have no
// use on a console are empty.
class TConsoleView : public TRunView {
public:
  TConsoleView(std::ostream& Out, std::ostream& Err, const TBatchOptions& Options, bool Progress, int Total)
      : FOut(Out), FErr(Err), FOptions(Options) {
    // Without this object there is no progress line, and the other methods test the pointer before
    // using it.
    if (Progress && !Options.Quiet) FProgress = std::make_unique<TProgressLine>(Err, Total);
  }
  void SetCloseButtonVisible(bool) override {}
  void ClearLog() override {}
  // Each line that is not a start line counts as one finished file, whether it succeeded or
  // failed. Quiet output still lets failures through. Print redraws the progress line with the old
  // count, so Show follows once FDone has been raised.
  void AddLogLine(const std::string& Line) override {
    const bool Start = StartsWith(Line, FStartPrefix);
    const bool Failure = !Start && EndsWith(Line, FFailureSuffix);
    if (!FOptions.Quiet || Failure) Print(FOut, Line);
    if (!Start) ++FDone;
    if (FProgress) FProgress->Show(FDone);
  }
  void FailureReason(const std::string& Message) override { Print(FErr, "  Grund: " + Message); }
  void SetProgressMax(int) override {}
  void SetProgress(int) override {}
  // Panel must be 0 to 2, as it indexes FPanels directly. The texts are only stored here and come
  // out in Finish.
  void SetPanelText(int Panel, const std::string& Text) override { FPanels[Panel] = Text; }
  void ShowStatus() override {}
  void ProcessMessages() override {}
  bool CancelRequested() const override { return GInterrupted != 0; }
  // Answers from the command line and returns true at once, so a run never waits for input.
  bool AskJPEGSettings(int& Quality, bool& Progressive) override {
    Quality = FOptions.Quality;
    Progressive = FOptions.Progressive;
    return true;
  }
  bool Lossless() const override { return FOptions.Lossless; }
  // A line of the batch mode's own (skipped sources); quiet leaves it out.
  void Note(const std::string& Line) {
    if (!FOptions.Quiet) Print(FOut, Line);
  }
  // Prints the three panel texts even in quiet mode. The progress line is cleared first and not
  // drawn again, so the totals start on an empty line.
  void Finish(int Skipped) {
    if (FProgress) FProgress->Clear();
    for (const auto& P : FPanels) FOut << P << '\n';
    if (Skipped > 0) FOut << "Übersprungen: " << Skipped << '\n';
    FOut << std::flush;
  }

private:
  // The progress line leaves the terminal's line for the text and comes back below it.
  void Print(std::ostream& To, const std::string& Line) {
    if (FProgress) FProgress->Clear();
    To << Line << '\n' << std::flush;
    if (FProgress) FProgress->Show(FDone);
  }

  std::ostream& FOut;
  std::ostream& FErr;
  // Held by reference, so the options must outlive the view.
  const TBatchOptions& FOptions;
  std::unique_ptr<TProgressLine> FProgress;
  int FDone = 0;
  std::string FPanels[3];
  // Derived from the run's own text functions, so a change of wording there keeps the recognition
  // in AddLogLine working.
  const std::string FStartPrefix = Before(TConversionRun::StartText("\x01"));
  const std::string FFailureSuffix = After(TConversionRun::FailureText("\x01"));
};

}  // namespace

bool IsBatchMode(const std::vector<std::string>& Args) {
  for (const auto& A : Args) {
    // Behind "--" come file names, so a file called "--to" does not switch to batch mode.
    if (A == "--") break;
    if (A == "--to" || A.rfind("--to=", 0) == 0) return true;
  }
  return false;
}

int RunBatchMode(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  // An empty stream: with "--files-from -" this overload reads no names.
  std::istringstream NoInput;
  return RunBatchMode(Args, Out, Err, NoInput, false);
}

int RunBatchMode(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err, std::istream& In,
                 bool Terminal, const std::function<void()>& StartFonts) {
  // Returns 2 so that each check can report and leave in one statement.
  auto Usage = [&](const std::string& Why) {
    Err << "kolwerra: " << Why << '\n' << kBatchUsage;
    return 2;
  };
  TBatchOptions Options;
  if (std::string Why = ParseBatchOptions(Args, Options); !Why.empty()) return Usage(Why);

  const TTargetFormat* Target = FindTargetFormat(Options.To);
  if (!Target) return Usage("--to erwartet " + TargetExtensionList());
  const std::string Ext = Target->Extension;

  // Names from a list are appended behind those given as arguments, which therefore come first in
  // the run.
  std::vector<std::string> Names = Options.Sources;
  if (Options.FilesFrom == "-") {
    ReadSourceList(In, Names);
  } else if (!Options.FilesFrom.empty()) {
    std::ifstream List(PathFromUtf8(Options.FilesFrom));
    if (!List) return Usage("die Liste " + Options.FilesFrom + " kann nicht gelesen werden");
    ReadSourceList(List, Names);
  }
  if (Names.empty()) return Usage("keine Dateien angegeben");

  // Has to come before CollectSources, whose folder walk asks TPicture::FindClass about each
  // file's extension.
  RegisterAllFormats();
  std::vector<std::string> Warnings;
  const std::vector<TBatchSource> Sources = CollectSources(Names, Options.Recursive, Options.TargetDir, Warnings);
  for (const std::string& W : Warnings) Err << "kolwerra: " << W << '\n';

  // Every source's target, without clashes; the run writes exactly these names.
  std::vector<std::string> Wanted;
  for (const TBatchSource& S : Sources) {
    // With no target folder the source's own folder is used: "scans/a.tif" converted to jpg gives
    // "scans/a.jpg".
    const std::string Dir = S.TargetDir.empty() ? ExtractFilePath(S.File) : S.TargetDir;
    Wanted.push_back(IncludeTrailingPathDelimiter(Dir) + StripFileExt(ExtractFileName(S.File)) + "." + Ext);
  }
  const std::vector<TPlannedTarget> Plan = PlanTargets(Wanted, Options.Existing, [](const std::string& Name) {
    std::error_code Ec;
    // symlink_status looks at the link itself, so a link whose destination is gone still counts as
    // an existing name.
    return std::filesystem::exists(std::filesystem::symlink_status(PathFromUtf8(Name), Ec));
  });

  std::vector<std::string> Files, Targets;
  std::vector<size_t> SkippedAt;
  // Plan[i] belongs to Sources[i]. Files and Targets grow together, so the same index in both
  // names one conversion; the skipped indexes are kept for the notes below.
  for (size_t i = 0; i < Sources.size(); ++i) {
    if (Plan[i].Skip) {
      SkippedAt.push_back(i);
      continue;
    }
    Files.push_back(Sources[i].File);
    Targets.push_back(Plan[i].Name);
    // Subfolders recreated below the target folder.
    if (!Sources[i].TargetDir.empty() && Sources[i].TargetDir != Options.TargetDir) {
      std::error_code Ec;
      std::filesystem::create_directories(PathFromUtf8(Sources[i].TargetDir), Ec);
    }
  }

  // Tested on the files left after skipping, so a skipped metafile alone does not start the fonts.
  if (StartFonts && std::any_of(Files.begin(), Files.end(), TPicture::NeedsWindowSystem)) StartFonts();

  TConsoleView View(Out, Err, Options, Terminal, static_cast<int>(Files.size()));
  for (size_t i : SkippedAt)
    View.Note("Übersprungen: " + Sources[i].File + " (" + Plan[i].Name + " existiert bereits)");
  // Cleared before the handler is installed, so an interrupt from an earlier call cannot stop this
  // run.
  GInterrupted = 0;
  auto OldHandler = std::signal(SIGINT, OnInterrupt);
  TConversionRun Run(View, Files, Options.TargetDir, Options.Jobs > 0 ? Options.Jobs : DefaultJobs());
  Run.SetTargetNames(Targets);
  Run.Run(*Target);  // also with every source skipped, for the counters
  // Puts the caller's handler back, also after OnInterrupt has switched to the default one.
  std::signal(SIGINT, OldHandler);
  View.Finish(static_cast<int>(SkippedAt.size()));
  // An interrupt outranks warnings and failures. 130 is the shell convention of 128 plus signal
  // number 2.
  if (GInterrupted) {
    Err << "kolwerra: mit Strg+C abgebrochen\n";
    return 130;
  }
  // A folder that could not be read gives 1 even if each file found was converted.
  if (!Warnings.empty()) return 1;
  return Run.Failures() > 0 ? 1 : 0;
}

}  // namespace kw
