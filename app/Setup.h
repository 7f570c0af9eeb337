// Start-up of the window program: the program's directory, the fonts the windows were designed
// with, and the German translations of Qt's own dialogs.
#pragma once

#include <QFont>
#include <QString>

class QApplication;

namespace kw {

// The directory of the running executable, with a trailing separator. It is the start folder of
// the file dialogs and the place of the help page. Taken from the operating system, not from the
// first command-line element, which the caller can set to anything.
QString ProgramDir();

// The installed program's data folder (help page, translations): share/kolwerra beside bin.
QString DataDir();

// The help page: ProgramDir + "Kolwerra.html", or the installed one in DataDir.
QString HelpFileName();

// A font whose character height is PixelHeight pixels (the windows were designed in fonts given
// by their negative height). Family "" is the windows' small sans face.
QFont DesignFont(const QString& Family = QString(), int PixelHeight = 11);

// Application title "Kolwerra", German locale, Qt's German translations and the design font.
void SetupApplication(QApplication& App);

}  // namespace kw
