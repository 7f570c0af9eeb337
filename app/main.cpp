// kolwerra: the main window, or the batch mode when the arguments ask for it.
//   kolwerra [FILE...]   opens the window with the FILEs in the list
//   kolwerra --to ...    the batch mode; kolwerra --help, --version need no display either
// The executable itself needs no Qt: the window and metafile drawing lie in the module
// kolwerra-qt.so, opened on first need (platform/QtParts.h), so a batch of other pictures does not
// pay for loading Qt.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/BatchMode.h"
#include "app/BatchOptions.h"
#include "app/Window.h"
#include "platform/QtParts.h"

namespace {
bool EnvironmentEmpty(const char* Name) {
  const char* Value = std::getenv(Name);
  return !Value || !*Value;
}

// True when the window cannot have a display: on X11/Wayland systems neither variable is set
// and no platform was chosen. (Windows and macOS always have one.)
bool DisplayMissing() {
#if defined(_WIN32) || defined(__APPLE__)
  return false;
#else
  return EnvironmentEmpty("QT_QPA_PLATFORM") && EnvironmentEmpty("DISPLAY") && EnvironmentEmpty("WAYLAND_DISPLAY");
#endif
}

// Picture-sized blocks (up to 32 MiB, the allocator's limit) are kept in the heap when freed
// instead of being returned to the system, so the next file reuses them: fresh pages from the
// system cost a fault each, and for a batch of pictures those faults took a fifth of the time.
void KeepFreedPictureMemory() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}
}  // namespace

int main(int argc, char** argv) {
  KeepFreedPictureMemory();
  std::vector<std::string> Args(argv + 1, argv + argc);
  if (kw::PrintHelpOrVersion(Args, std::cout)) return 0;
  if (kw::IsBatchMode(Args)) {
    // Metafiles draw text with Qt's fonts, which need a GUI application (but no display). Its
    // start-up costs more than converting a few small pictures, so only runs with files whose
    // reader needs the window system pay for it. Without the module those files fail alone.
    const kw::TQtParts* Qt = nullptr;
    void* Fonts = nullptr;
    auto StartFonts = [&] {
      if (Fonts || !(Qt = kw::QtParts())) return;
      Fonts = Qt->StartFonts(argc, argv);
    };
#ifdef _WIN32
    const bool Terminal = false;
#else
    const bool Terminal = isatty(STDERR_FILENO) != 0;
#endif
    const int Status = kw::RunBatchMode(Args, std::cout, std::cerr, std::cin, Terminal, StartFonts);
    if (Fonts) Qt->StopFonts(Fonts);
    return Status;
  }

  if (DisplayMissing()) {
    std::cerr << kw::kNoDisplay;
    return 2;
  }
  std::string Why;
  const kw::TQtParts* Qt = kw::QtParts(&Why);
  if (!Qt) {
    std::cerr << "kolwerra: Das Fenster kann nicht öffnen, sein Modul kolwerra-qt.so lässt sich nicht laden (" << Why
              << "). Ohne Fenster konvertiert der Stapelbetrieb: kolwerra --to jpg DATEI... (alle Optionen: kolwerra "
                 "--help)\n";
    return 2;
  }
  return Qt->RunWindow(argc, argv);
}
