#include "app/Setup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/Glyphs.h"

namespace kw {

QString ProgramDir() {
  QString Dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
  if (!Dir.endsWith(QDir::separator())) Dir += QDir::separator();
  return Dir;
}

QString DataDir() {
#ifdef KOLWERRA_DATA_FROM_BIN
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" KOLWERRA_DATA_FROM_BIN));
#else
  return QCoreApplication::applicationDirPath();
#endif
}

QString HelpFileName() {
  // Beside the program in a build folder, in the data folder once installed.
  const QString Beside = ProgramDir() + QStringLiteral("Kolwerra.html");
  const QString Installed = DataDir() + QStringLiteral("/Kolwerra.html");
  if (!QFileInfo::exists(Beside) && QFileInfo::exists(Installed)) return QDir::toNativeSeparators(Installed);
  return Beside;
}

QFont DesignFont(const QString& Family, int PixelHeight) {
  QFont F;
  if (Family.isEmpty()) {
    // A small sans face with the widths of the designed one; the first one present wins.
    F.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                   QStringLiteral("DejaVu Sans")});
  } else {
    F.setFamilies({Family, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  }
  F.setPixelSize(PixelHeight);
  F.setStyleHint(QFont::SansSerif);
  return F;
}

void SetupApplication(QApplication& App) {
  App.setApplicationName(QStringLiteral("Kolwerra"));
  App.setApplicationDisplayName(QStringLiteral("Kolwerra"));
  App.setWindowIcon(ApplicationIcon());
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Qt's own dialogs and buttons in German. The translator lives as long as the application.
  auto* Translator = new QTranslator(&App);
  // Qt's own copy first, else the one installed with the program.
  if (Translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      Translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                       DataDir() + QStringLiteral("/translations")))
    App.installTranslator(Translator);
  App.setFont(DesignFont());
}

}  // namespace kw
