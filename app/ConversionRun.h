// The conversion run: every listed file loaded and written in the target format, each outcome
// logged and counted. Several files convert at once on worker threads; the log keeps the list's
// order. The main window and the batch mode share it; what it shows goes through TRunView.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/TargetFormats.h"

namespace kw {

class TBitmap;

// What the run needs of the status window (or of the console in batch mode). The run calls it
// from the thread that started the run only, except Wake.
class TRunView {
public:
  virtual ~TRunView() = default;
  virtual void SetCloseButtonVisible(bool Visible) = 0;
  virtual void ClearLog() = 0;
  virtual void AddLogLine(const std::string& Line) = 0;
  // The reason a file failed; the window does not show it, the batch mode prints it.
  virtual void FailureReason(const std::string& /*Message*/) {}
  virtual void SetProgressMax(int Max) = 0;
  virtual void SetProgress(int Position) = 0;
  virtual void SetPanelText(int Panel, const std::string& Text) = 0;
  virtual void ShowStatus() = 0;
  // Lets pending window messages through once, after each file.
  virtual void ProcessMessages() = 0;
  // True once the user asked to cancel; tested after each file.
  virtual bool CancelRequested() const = 0;
  // Asks for the JPEG settings (the compression dialog). False cancels the run.
  virtual bool AskJPEGSettings(int& Quality, bool& Progressive) = 0;
  // Whether WebP is written lossless (the command line's --lossless; the window asks for a quality).
  virtual bool Lossless() const { return false; }
  // Waits until Ready() holds while the workers convert. The window keeps handling its events
  // meanwhile (it repaints, its Cancel button reacts); this default just sleeps.
  virtual void WaitUntil(const std::function<bool()>& Ready);
  // Ends a wait early so that Ready is asked again. Called from the worker threads.
  virtual void Wake();

private:
  std::mutex FWaitMutex;
  std::condition_variable FWaitChanged;
};

// Writes the working bitmap to one target file. The run may call it on several threads at once.
using TWriteFile = std::function<void(TBitmap& Bitmap, const std::filesystem::path& Target)>;

// How many files a run converts at once unless told otherwise: one per core.
int DefaultJobs();

class TConversionRun {
public:
  // Files: the list's entries as UTF-8 names; TargetDir: "" writes beside each source; Jobs:
  // how many files convert at once (and so how many pictures are in memory at most).
  TConversionRun(TRunView& View, std::vector<std::string> Files, std::string TargetDir, int Jobs = 1);

  // The start button's work: resets the status window, converts every file to Target and
  // shows the Close button again.
  void Run(const TTargetFormat& Target);

  // The target step: the settings the target needs (the JPEG dialog may cancel the run), the
  // status window, then the loop.
  void ConvertTo(const TTargetFormat& Target);

  // The per-file loop: up to Jobs files at once, started in list order; a cancel starts no
  // further file and lets the ones in flight finish.
  void ConvertFiles(const std::string& Ext, const TWriteFile& WriteFile);
  std::string BuildTargetFileName(int Index, const std::string& Ext) const;
  // Targets chosen by the caller, one per file (the batch mode's names without clashes); they
  // replace the built names.
  void SetTargetNames(std::vector<std::string> Targets) { FTargetNames = std::move(Targets); }

  int Successes() const { return FSuccesses; }
  int Failures() const { return FFailures; }

  // The texts of the run.
  static std::string StartText(const std::string& Source);
  static std::string SuccessText(const std::string& Target);
  static std::string FailureText(const std::string& Target);

private:
  struct TOutcome {
    bool Converted = false;
    std::string Reason;  // why it failed
  };
  // One file on a worker thread: load, then write; never throws.
  static TOutcome ConvertFile(const std::string& Source, const std::string& Target, const TWriteFile& WriteFile,
                              bool HoldsAlpha, bool HoldsProfile);
  void Count(bool Converted);
  void Log(const std::string& Source, const std::string& Target, const TOutcome& Outcome);
  void UpdateCounters();

  TRunView& FView;
  std::vector<std::string> FFiles;
  std::string FTargetDir;
  std::vector<std::string> FTargetNames;
  int FJobs;
  int FSuccesses = 0, FFailures = 0;
};

}  // namespace kw
