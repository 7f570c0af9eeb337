// The conversion run: every listed file, in list order, loaded into one working bitmap and
// written in the target format, each outcome logged and counted. The main window and the batch
// mode share it; what it shows goes through TRunView.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/TargetFormats.h"

namespace kw {

class TBitmap;

// What the run needs of the status window (or of the console in batch mode).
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
};

// Writes the working bitmap to one target file.
using TWriteFile = std::function<void(TBitmap& Bitmap, const std::filesystem::path& Target)>;

class TConversionRun {
public:
  // Files: the list's entries as UTF-8 names; TargetDir: "" writes beside each source.
  TConversionRun(TRunView& View, std::vector<std::string> Files, std::string TargetDir);

  // The start button's work: resets the status window, converts every file to Target and
  // shows the Close button again.
  void Run(const TTargetFormat& Target);

  // The target step: the settings the target needs (the JPEG dialog may cancel the run), the
  // status window, then the loop.
  void ConvertTo(const TTargetFormat& Target);

  // The per-file loop.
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
  void LogStart(const std::string& Source);
  void LogSuccess(const std::string& Target);
  void LogFailure(const std::string& Target);
  void UpdateCounters();

  TRunView& FView;
  std::vector<std::string> FFiles;
  std::string FTargetDir;
  std::vector<std::string> FTargetNames;
  int FSuccesses = 0, FFailures = 0;
};

}  // namespace kw
