#include "app/ConversionRun.h"

#include "app/TargetNames.h"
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
}  // namespace

TConversionRun::TConversionRun(TRunView& View, std::vector<std::string> Files, std::string TargetDir)
    : FView(View), FFiles(std::move(Files)), FTargetDir(std::move(TargetDir)) {}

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

void TConversionRun::ConvertFiles(const std::string& Ext, const TWriteFile& WriteFile) {
  // What the target keeps besides the pixels.
  const TTargetFormat* Format = FindTargetFormat(Ext);
  const bool HoldsAlpha = Format && Format->HoldsTransparency;
  const bool HoldsProfile = Format && Format->HoldsColourProfile;
  TBitmap Bitmap;
  const int Count = static_cast<int>(FFiles.size());
  // No target is written twice in one run: a later source with the same target gets _2, _3.
  std::vector<std::string> Targets = FTargetNames;
  if (Targets.empty()) {
    std::vector<std::string> Built;
    for (int i = 0; i < Count; ++i) Built.push_back(BuildTargetFileName(i, Ext));
    for (const TPlannedTarget& T : PlanTargets(Built, TExisting::Replace, {})) Targets.push_back(T.Name);
  }
  for (int i = 0; i < Count; ++i) {
    std::string Target = Targets[static_cast<size_t>(i)];
    const std::string Source = FFiles[static_cast<size_t>(i)];
    LogStart(Source);
    std::string Reason;
    try {
      if (!LoadPictureIntoBitmap(PathFromUtf8(Source), Bitmap, &Reason, HoldsAlpha))
        throw Exception("Fehler beim Laden des Ausgangsbildes");
      PrepareForTarget(Bitmap, HoldsAlpha, HoldsProfile);
      WriteFile(Bitmap, PathFromUtf8(Target));
      LogSuccess(Target);
    } catch (const std::exception& E) {
      LogFailure(Target);
      FView.FailureReason(Reason.empty() ? E.what() : Reason);
    } catch (...) {
      LogFailure(Target);
      FView.FailureReason("Unknown error");
    }
    FView.SetProgress(i);
    FView.ProcessMessages();
    if (FView.CancelRequested()) break;
  }
}

void TConversionRun::LogStart(const std::string& Source) { FView.AddLogLine(StartText(Source)); }

void TConversionRun::LogSuccess(const std::string& Target) {
  ++FSuccesses;
  FView.AddLogLine(SuccessText(Target));
  UpdateCounters();
}

void TConversionRun::LogFailure(const std::string& Target) {
  ++FFailures;
  FView.AddLogLine(FailureText(Target));
  UpdateCounters();
}

void TConversionRun::UpdateCounters() {
  FView.SetPanelText(0, "Erfolgreich: " + std::to_string(FSuccesses));
  FView.SetPanelText(1, "Fehlgeschlagen: " + std::to_string(FFailures));
  FView.SetPanelText(2, "Gesamt: " + std::to_string(FSuccesses + FFailures) + " (von " +
                            std::to_string(FFiles.size()) + ")");
}

}  // namespace kw
