#include "app/BatchMode.h"

#include <csignal>
#include <iostream>

#include "app/ConversionRun.h"
#include "formats/FormatReaders.h"

namespace kw {

namespace {

volatile std::sig_atomic_t GInterrupted = 0;  // Ctrl+C cancels after the files in flight

class TConsoleView : public TRunView {
public:
  TConsoleView(std::ostream& Out, std::ostream& Err, int Quality, bool Progressive)
      : FOut(Out), FErr(Err), FQuality(Quality), FProgressive(Progressive) {}
  void SetCloseButtonVisible(bool) override {}
  void ClearLog() override {}
  void AddLogLine(const std::string& Line) override { FOut << Line << '\n' << std::flush; }
  void FailureReason(const std::string& Message) override { FErr << "  Grund: " << Message << '\n' << std::flush; }
  void SetProgressMax(int) override {}
  void SetProgress(int) override {}
  void SetPanelText(int Panel, const std::string& Text) override { FPanels[Panel] = Text; }
  void ShowStatus() override {}
  void ProcessMessages() override {}
  bool CancelRequested() const override { return GInterrupted != 0; }
  bool AskJPEGSettings(int& Quality, bool& Progressive) override {
    Quality = FQuality;
    Progressive = FProgressive;
    return true;
  }
  void PrintCounters() {
    for (const auto& P : FPanels) FOut << P << '\n';
  }

private:
  std::ostream& FOut;
  std::ostream& FErr;
  int FQuality;
  bool FProgressive;
  std::string FPanels[3];
};

constexpr const char* kUsage =
    "Aufruf: kolwerra [DATEI...]\n"
    "        kolwerra --to bmp|jpg|tga [--target-dir ORDNER] [--quality 0-100] [--progressive] DATEI...\n";

}  // namespace

bool IsBatchMode(const std::vector<std::string>& Args) {
  for (const auto& A : Args)
    if (A == "--to" || A.rfind("--to=", 0) == 0) return true;
  return false;
}

int RunBatchMode(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  std::string To, TargetDir;
  int Quality = 70;
  bool Progressive = false;
  int Jobs = DefaultJobs();
  std::vector<std::string> Files;
  auto Usage = [&](const std::string& Why) {
    Err << "kolwerra: " << Why << '\n' << kUsage;
    return 2;
  };
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& A = Args[i];
    auto Value = [&](const std::string& Name, std::string& Into) {
      if (A.rfind(Name + "=", 0) == 0) {
        Into = A.substr(Name.size() + 1);
        return true;
      }
      if (A == Name && i + 1 < Args.size()) {
        Into = Args[++i];
        return true;
      }
      return false;
    };
    std::string V;
    if (A == "--") {
      Files.insert(Files.end(), Args.begin() + static_cast<long>(i) + 1, Args.end());
      break;
    } else if (Value("--to", V)) {
      To = V;
    } else if (Value("--target-dir", V)) {
      TargetDir = V;
    } else if (Value("--quality", V)) {
      try {
        size_t End = 0;
        Quality = std::stoi(V, &End);
        if (End != V.size() || Quality < 0 || Quality > 100) return Usage("--quality erwartet eine Zahl von 0 bis 100");
      } catch (const std::exception&) {
        return Usage("--quality erwartet eine Zahl von 0 bis 100");
      }
    } else if (Value("--jobs", V)) {
      try {
        size_t End = 0;
        Jobs = std::stoi(V, &End);
        if (End != V.size() || Jobs < 1) return Usage("--jobs erwartet eine Zahl ab 1");
      } catch (const std::exception&) {
        return Usage("--jobs erwartet eine Zahl ab 1");
      }
    } else if (A == "--progressive") {
      Progressive = true;
    } else if (A.rfind("--", 0) == 0) {
      return Usage("unbekannte Option " + A);
    } else {
      Files.push_back(A);
    }
  }
  const TTargetFormat* Target = FindTargetFormat(To);
  if (!Target) return Usage("--to erwartet " + TargetExtensionList());
  if (Files.empty()) return Usage("keine Dateien angegeben");

  RegisterAllFormats();
  TConsoleView View(Out, Err, Quality, Progressive);
  auto OldHandler = std::signal(SIGINT, [](int) { GInterrupted = 1; });
  TConversionRun Run(View, Files, TargetDir, Jobs);
  Run.Run(*Target);
  std::signal(SIGINT, OldHandler);
  View.PrintCounters();
  return Run.Failures() > 0 ? 1 : 0;
}

}  // namespace kw
