// kolwerra: the main window, or the batch mode when the arguments ask for it.
//   kolwerra [FILE...]   opens the window with the FILEs in the list
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <iostream>
#include <memory>

#include "app/BatchMode.h"
#include "app/MainUnit.h"
#include "app/Setup.h"
#include "formats/FormatReaders.h"
#include "picture/Picture.h"
#include "platform/Beep.h"

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  if (kw::IsBatchMode(Args)) {
    // Metafiles draw text with Qt's fonts, which need a GUI application (but no display). Its
    // start-up costs more than converting a few small pictures, so only the readers that need
    // it (a flag of their registration) pay for it.
    kw::RegisterAllFormats();
    std::unique_ptr<QGuiApplication> App;
    if (std::any_of(Args.begin(), Args.end(), kw::TPicture::NeedsWindowSystem)) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      App = std::make_unique<QGuiApplication>(argc, argv);
    }
    return kw::RunBatchMode(Args, std::cout, std::cerr);
  }

  // Start-up: the picture registry, the application (title, German texts, font), then the main
  // window, which creates the status window and the About box hidden.
  kw::RegisterAllFormats();
  QApplication App(argc, argv);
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
    Files << QDir::toNativeSeparators(QFileInfo(Arguments[i]).absoluteFilePath());
  }
  AAForm.AddFiles(Files);

  AAForm.show();
  return App.exec();
}
