#include "app/ConversionRun.h"

#include "app/TargetNames.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <utility>

#include "app/Tools.h"
#include "picture/Picture.h"
#include "picture/Transparency.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Streams.h"

namespace kw {

namespace {
std::string Fmt(const char* Pattern, const std::string& Arg) {
  std::string S(Pattern);
  S.replace(S.find("%s"), 2, Arg);
  return S;
}

// A name under which two spellings of one file compare equal, as far as the names tell. Case is
// ignored because some file systems ignore it; at worst two files wait for each other.
std::string FileKey(const std::string& Name) {
  std::error_code Ec;
  std::filesystem::path P = std::filesystem::absolute(PathFromUtf8(Name), Ec);
  if (Ec) P = PathFromUtf8(Name);
  return LowerCase(Utf8(P.lexically_normal()));
}

// Worker threads that convert the files they are given and hand them back when finished.
class TWorkers {
public:
  TWorkers(int Count, std::function<void(int)> Job, TRunView& View) : FJob(std::move(Job)), FView(View) {
    try {
      for (int i = 0; i < Count; ++i) FThreads.emplace_back([this] { Work(); });
    } catch (...) {
      Close();
      throw;
    }
  }
  // Files not started yet are dropped; the ones in flight finish first.
  ~TWorkers() { Close(); }

  void Start(int Index) {
    {
      std::lock_guard Lock(FMutex);
      FTodo.push_back(Index);
    }
    FChanged.notify_one();
  }
  bool AnyFinished() {
    std::lock_guard Lock(FMutex);
    return !FFinished.empty();
  }
  // The files finished since the last call, in the order they finished.
  std::vector<int> TakeFinished() {
    std::lock_guard Lock(FMutex);
    return std::exchange(FFinished, {});
  }

private:
  void Work() {
    for (;;) {
      int Index;
      {
        std::unique_lock Lock(FMutex);
        FChanged.wait(Lock, [this] { return FClosing || !FTodo.empty(); });
        if (FClosing) return;
        Index = FTodo.front();
        FTodo.pop_front();
      }
      FJob(Index);
      {
        std::lock_guard Lock(FMutex);
        FFinished.push_back(Index);
      }
      FView.Wake();
    }
  }
  void Close() {
    {
      std::lock_guard Lock(FMutex);
      FClosing = true;
    }
    FChanged.notify_all();
    for (std::thread& T : FThreads) T.join();
    FThreads.clear();
  }

  std::function<void(int)> FJob;
  TRunView& FView;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<int> FTodo;
  std::vector<int> FFinished;
  bool FClosing = false;
  std::vector<std::thread> FThreads;
};
}  // namespace

void TRunView::WaitUntil(const std::function<bool()>& Ready) {
  std::unique_lock Lock(FWaitMutex);
  FWaitChanged.wait(Lock, Ready);
}

void TRunView::Wake() {
  // Taking the mutex orders this after a waiter's last look at Ready, so no wake is lost.
  { std::lock_guard Lock(FWaitMutex); }
  FWaitChanged.notify_all();
}

int DefaultJobs() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

TConversionRun::TConversionRun(TRunView& View, std::vector<std::string> Files, std::string TargetDir, int Jobs)
    : FView(View), FFiles(std::move(Files)), FTargetDir(std::move(TargetDir)), FJobs(std::max(1, Jobs)) {}

std::string TConversionRun::StartText(const std::string& Source) { return Fmt("Starte Konvertierung von %s", Source); }
std::string TConversionRun::SuccessText(const std::string& Target) {
  return Fmt("Konvertierung nach %s erfolgreich", Target);
}
std::string TConversionRun::FailureText(const std::string& Target) {
  return Fmt("Konvertierung nach %s ist fehlgeschlagen", Target);
}

void TConversionRun::Run(const TTargetFormat& Target) {
  FView.SetCloseButtonVisible(false);
  FView.ClearLog();
  FView.SetProgress(0);
  FView.SetProgressMax(static_cast<int>(FFiles.size()) - 1);
  FSuccesses = FFailures = 0;
  UpdateCounters();
  ConvertTo(Target);
  FView.SetProgress(0);
  FView.SetCloseButtonVisible(true);
}

void TConversionRun::ConvertTo(const TTargetFormat& Target) {
  TWriteSettings Settings;
  // Cancelled: nothing is written and the status window stays as the run's start left it.
  if (Target.NeedsJPEGDialog && !FView.AskJPEGSettings(Settings.Quality, Settings.Progressive)) return;
  Settings.Lossless = FView.Lossless();
  FView.ShowStatus();
  ConvertFiles(Target.Extension, [&Target, &Settings](TBitmap& Bitmap, const std::filesystem::path& File) {
    Target.Write(Bitmap, File, Settings);
  });
}

std::string TConversionRun::BuildTargetFileName(int Index, const std::string& Ext) const {
  if (!FTargetNames.empty()) return FTargetNames.at(static_cast<size_t>(Index));
  const std::string& Source = FFiles.at(static_cast<size_t>(Index));
  std::string Dir = IncludeTrailingPathDelimiter(FTargetDir.empty() ? ExtractFilePath(Source) : FTargetDir);
  return Dir + StripFileExt(ExtractFileName(Source)) + "." + Ext;
}

TConversionRun::TOutcome TConversionRun::ConvertFile(const std::string& Source, const std::string& Target,
                                                     const TWriteFile& WriteFile, bool HoldsAlpha, bool HoldsProfile) {
  TOutcome Outcome;
  std::string Reason;
  try {
    TBitmap Bitmap;  // one picture per file in flight, released when the file is done
    if (!LoadPictureIntoBitmap(PathFromUtf8(Source), Bitmap, &Reason, HoldsAlpha))
      throw Exception("Fehler beim Laden des Ausgangsbildes");
    PrepareForTarget(Bitmap, HoldsAlpha, HoldsProfile);
    WriteFile(Bitmap, PathFromUtf8(Target));
    Outcome.Converted = true;
  } catch (const std::exception& E) {
    Outcome.Reason = Reason.empty() ? E.what() : Reason;
  } catch (...) {
    Outcome.Reason = "Unknown error";
  }
  return Outcome;
}

void TConversionRun::ConvertFiles(const std::string& Ext, const TWriteFile& WriteFile) {
  const int Total = static_cast<int>(FFiles.size());  // taken once
  if (Total == 0) return;
  const int Jobs = std::min(FJobs, Total);
  // What the target keeps besides the pixels.
  const TTargetFormat* Format = FindTargetFormat(Ext);
  const bool HoldsAlpha = Format && Format->HoldsTransparency;
  const bool HoldsProfile = Format && Format->HoldsColourProfile;
  // No target is written twice in one run: a later source with the same target gets _2, _3.
  std::vector<std::string> Targets = FTargetNames;
  if (Targets.empty()) {
    std::vector<std::string> Built;
    for (int i = 0; i < Total; ++i) Built.push_back(BuildTargetFileName(i, Ext));
    for (const TPlannedTarget& T : PlanTargets(Built, TExisting::Replace, {})) Targets.push_back(T.Name);
  }
  std::vector<std::string> SourceKeys, TargetKeys;
  for (int i = 0; i < Total; ++i) {
    SourceKeys.push_back(FileKey(FFiles[size_t(i)]));
    TargetKeys.push_back(FileKey(Targets[size_t(i)]));
  }
  std::vector<TOutcome> Outcomes(static_cast<size_t>(Total));
  std::vector<char> Finished(size_t(Total), 0);
  std::vector<int> InFlight;
  int Next = 0, Logged = 0, Done = 0;
  bool Stopped = false;

  // Files start in list order. One waits while an earlier file in flight writes its source or
  // its target, or reads its target, so such files still act in list order: the later of two
  // files with one target writes last, and a target is never written while it is being read.
  auto MayStart = [&](int j) {
    return std::none_of(InFlight.begin(), InFlight.end(), [&](int i) {
      return TargetKeys[i] == TargetKeys[j] || TargetKeys[i] == SourceKeys[j] || SourceKeys[i] == TargetKeys[j];
    });
  };
  TWorkers Workers(
      Jobs, [&](int i) { Outcomes[size_t(i)] = ConvertFile(FFiles[size_t(i)], Targets[size_t(i)], WriteFile, HoldsAlpha, HoldsProfile); },
      FView);
  auto StartMore = [&] {
    while (!Stopped && Next < Total && int(InFlight.size()) < Jobs && MayStart(Next)) {
      InFlight.push_back(Next);
      Workers.Start(Next++);
    }
  };

  StartMore();
  while (!InFlight.empty()) {
    FView.WaitUntil([&] { return Workers.AnyFinished(); });
    for (int i : Workers.TakeFinished()) {
      std::erase(InFlight, i);
      Finished[size_t(i)] = 1;
      Count(Outcomes[size_t(i)].Converted);
      // Each file's two lines together, in list order: a file waits for the ones before it.
      for (; Logged < Total && Finished[size_t(Logged)]; ++Logged)
        Log(FFiles[size_t(Logged)], Targets[size_t(Logged)], Outcomes[size_t(Logged)]);
      FView.SetProgress(Done++);
      FView.ProcessMessages();
      if (FView.CancelRequested()) Stopped = true;
    }
    StartMore();
  }
}

void TConversionRun::Count(bool Converted) {
  ++(Converted ? FSuccesses : FFailures);
  UpdateCounters();
}

void TConversionRun::Log(const std::string& Source, const std::string& Target, const TOutcome& Outcome) {
  FView.AddLogLine(StartText(Source));
  FView.AddLogLine(Outcome.Converted ? SuccessText(Target) : FailureText(Target));
  if (!Outcome.Converted) FView.FailureReason(Outcome.Reason);
}

void TConversionRun::UpdateCounters() {
  FView.SetPanelText(0, "Erfolgreich: " + std::to_string(FSuccesses));
  FView.SetPanelText(1, "Fehlgeschlagen: " + std::to_string(FFailures));
  FView.SetPanelText(2, "Gesamt: " + std::to_string(FSuccesses + FFailures) + " (von " +
                            std::to_string(FFiles.size()) + ")");
}

}  // namespace kw
