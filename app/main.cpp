// kolwerra: the main window, or the batch mode when the arguments ask for it.
//   kolwerra [FILE...]   opens the window with the FILEs in the list
//   kolwerra --to ...    the batch mode; kolwerra --help, --version need no display either
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <cstdlib>
#include <iostream>
#include <memory>

#ifndef _WIN32
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/BatchMode.h"
#include "app/BatchOptions.h"
#include "app/BatchSources.h"
#include "app/MainSettings.h"
#include "app/MainUnit.h"
#include "app/Setup.h"
#include "formats/FormatReaders.h"
#include "platform/Beep.h"

namespace {
constexpr const char* kNoDisplay =
    "kolwerra: Keine grafische Anzeige gefunden; das Fenster kann nicht öffnen. Ohne Fenster "
    "konvertiert der Stapelbetrieb: kolwerra --to jpg DATEI... (alle Optionen: kolwerra --help)\n";

// True when the window cannot have a display: on X11/Wayland systems neither variable is set
// and no platform was chosen. (Windows and macOS always have one.)
bool DisplayMissing() {
#if defined(_WIN32) || defined(__APPLE__)
  return false;
#else
  return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

// While the application starts, a display that is set but cannot be reached makes Qt end the
// program with its own fatal message; this turns that into our line and status 2.
void StartupMessages(QtMsgType Type, const QMessageLogContext&, const QString&) {
  if (Type == QtFatalMsg) {
    std::cerr << kNoDisplay << std::flush;
    std::_Exit(2);
  }
}
}  // namespace

namespace {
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
    // reader needs the window system pay for it.
    std::unique_ptr<QGuiApplication> App;
    auto StartFonts = [&] {
      if (App) return;
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      App = std::make_unique<QGuiApplication>(argc, argv);
    };
#ifdef _WIN32
    const bool Terminal = false;
#else
    const bool Terminal = isatty(STDERR_FILENO) != 0;
#endif
    return kw::RunBatchMode(Args, std::cout, std::cerr, std::cin, Terminal, StartFonts);
  }

  // Start-up: the picture registry, the application (title, German texts, font), then the main
  // window, which creates the status window and the About box hidden.
  if (DisplayMissing()) {
    std::cerr << kNoDisplay;
    return 2;
  }
  kw::RegisterAllFormats();
  QtMessageHandler Previous = qInstallMessageHandler(StartupMessages);
  QApplication App(argc, argv);
  qInstallMessageHandler(Previous);
  kw::SetupApplication(App);
  // Readers beep on worker threads; the bell rings on the window's thread.
  kw::SetBeepHandler([] { QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }, Qt::QueuedConnection); });
  kw::TAAForm AAForm;

  // Files named on the command line (Qt's own options are already taken out) go into the list.
  QStringList Files;
  const QStringList Arguments = QCoreApplication::arguments();
  bool OnlyFiles = false;
  for (qsizetype i = 1; i < Arguments.size(); ++i) {
    if (!OnlyFiles && Arguments[i] == QLatin1String("--")) {
      OnlyFiles = true;
      continue;
    }
    const QFileInfo Info(Arguments[i]);
    if (!Info.isDir()) {
      Files << QDir::toNativeSeparators(Info.absoluteFilePath());
      continue;
    }
    // A folder adds its pictures and those of its subfolders, as dropping it on the list does.
    for (const std::string& F : kw::PicturesBelow(Info.absoluteFilePath().toStdString()))
      Files << QDir::toNativeSeparators(QString::fromStdString(F));
  }
  // The remembered choices first (after show, so a stored position replaces the centring), then
  // the files, whose folder becomes the open dialog's.
  AAForm.show();
  QSettings Settings(QStringLiteral("Kolwerra"), QStringLiteral("Kolwerra"));
  kw::LoadMainSettings(AAForm, Settings);
  AAForm.AddFiles(Files);
  const int Status = App.exec();
  kw::SaveMainSettings(AAForm, Settings);
  return Status;
}
