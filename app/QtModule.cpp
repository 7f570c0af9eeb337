// The entry of the module kolwerra-qt.so, which holds what needs Qt: the window, its dialogs, and
// metafile drawing. The executable opens it on first need (platform/QtPartsLoaded.cpp); the
// module takes the core's functions from the executable.
#include <QGuiApplication>

#include "app/Window.h"
#include "platform/QtParts.h"
#include "platform/metafile/MetafilePaint.h"

namespace {

// Metafile text needs a GUI application, but no display: the offscreen platform unless the user
// chose one.
void* StartFonts(int& Argc, char** Argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return new QGuiApplication(Argc, Argv);
}

void StopFonts(void* App) { delete static_cast<QGuiApplication*>(App); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const kw::TQtParts* KolwerraQtParts() {
  static const kw::TQtParts Parts{
      .PaintMetafile = kw::PaintMetafile, .StartFonts = StartFonts, .StopFonts = StopFonts, .RunWindow = kw::RunWindow};
  return &Parts;
}
