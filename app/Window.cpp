#include "app/Window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cstdlib>
#include <iostream>

#include "app/BatchSources.h"
#include "app/MainSettings.h"
#include "app/MainUnit.h"
#include "app/Setup.h"
#include "formats/FormatReaders.h"
#include "platform/Beep.h"

namespace kw {

namespace {
// While the application starts, a display that is set but cannot be reached makes Qt end the
// program with its own fatal message; this turns that into our line and status 2.
void StartupMessages(QtMsgType Type, const QMessageLogContext&, const QString&) {
  if (Type == QtFatalMsg) {
    std::cerr << kNoDisplay << std::flush;
    std::_Exit(2);
  }
}
}  // namespace

int RunWindow(int& Argc, char** Argv) {
  // Start-up: the picture registry, the application (title, German texts, font), then the main
  // window, which creates the status window and the About box hidden.
  RegisterAllFormats();
  QtMessageHandler Previous = qInstallMessageHandler(StartupMessages);
  QApplication App(Argc, Argv);
  qInstallMessageHandler(Previous);
  SetupApplication(App);
  // Readers beep on worker threads; the bell rings on the window's thread.
  SetBeepHandler([] { QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }, Qt::QueuedConnection); });
  TAAForm AAForm;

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
    for (const std::string& F : PicturesBelow(Info.absoluteFilePath().toStdString()))
      Files << QDir::toNativeSeparators(QString::fromStdString(F));
  }
  // The remembered choices first (after show, so a stored position replaces the centring), then
  // the files, whose folder becomes the open dialog's.
  AAForm.show();
  QSettings Settings(QStringLiteral("Kolwerra"), QStringLiteral("Kolwerra"));
  LoadMainSettings(AAForm, Settings);
  AAForm.AddFiles(Files);
  const int Status = App.exec();
  SaveMainSettings(AAForm, Settings);
  return Status;
}

}  // namespace kw
