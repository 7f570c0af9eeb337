// kolwerra: the main window, or the batch mode when the arguments ask for it.
#include <QGuiApplication>
#include <iostream>

#include "app/BatchMode.h"

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  if (kw::IsBatchMode(Args)) {
    // Metafiles draw text with Qt's fonts, which need a GUI application but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    return kw::RunBatchMode(Args, std::cout, std::cerr);
  }
  std::cerr << "kolwerra: das Programmfenster ist in dieser Version noch nicht verfügbar; "
               "bitte den Stapelbetrieb mit --to verwenden.\n";
  return 2;
}
