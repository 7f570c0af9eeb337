#include "app/Setup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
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

QString HelpFileName() { return ProgramDir() + QStringLiteral("Kolwerra.html"); }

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
  if (Translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    App.installTranslator(Translator);
  App.setFont(DesignFont());
}

}  // namespace kw
