/*
 * Copies the main window's choices to and from a QSettings store under one set of keys. Loading
 * checks each value on its own before handing it to a control, so a missing or unusable entry
 * leaves that one default and the rest still apply. The format index is checked against the combo
 * box, which must be filled by then.
 */
#include "app/MainSettings.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "app/DirectoryEdit.h"
#include "app/MainUnit.h"
#include "app/PictureDialog.h"
#include "writers/dialogs/JPEGCompressionDlg.h"

namespace kw {

namespace {
constexpr const char* kFormat = "Ziel/Format";
constexpr const char* kTargetDir = "Ziel/Verzeichnis";
constexpr const char* kQuality = "JPEG/Qualitaet";
constexpr const char* kProgressive = "JPEG/Progressiv";
constexpr const char* kOpenDir = "Dialog/Verzeichnis";
constexpr const char* kGeometry = "Fenster/Geometrie";

bool IsFolder(const QString& Dir) { return !Dir.isEmpty() && QFileInfo(Dir).isDir(); }
}  // namespace

void LoadMainSettings(TAAForm& Form, QSettings& Settings) {
  bool Ok = false;
  const int Format = Settings.value(kFormat).toInt(&Ok);
  if (Ok && Format >= 0 && Format < Form.FilterComboBox()->count()) Form.FilterComboBox()->setCurrentIndex(Format);

  const QString Target = Settings.value(kTargetDir).toString();
  if (IsFolder(Target)) {
    Form.DirectoryEdit()->setText(Target);
    Form.DirectoryEdit()->SetInitialDir(Target);
  }
  const QString Open = Settings.value(kOpenDir).toString();
  if (IsFolder(Open)) Form.OpenPictureDialog().InitialDir = Open;

  // An absent key yields -1, which fails the range check; text that is no number fails through Ok.
  const int Quality = Settings.value(kQuality, -1).toInt(&Ok);
  if (Ok && Quality >= 0 && Quality <= 100)
    Form.JPEGCompressionDlg().SetStoredQuality(static_cast<uint8_t>(Quality));
  // Without this test a missing key would read as false and overwrite the dialog's own choice.
  if (Settings.contains(kProgressive))
    Form.JPEGCompressionDlg().SetStoredProgressive(Settings.value(kProgressive).toBool());

  const QByteArray Geometry = Settings.value(kGeometry).toByteArray();
  if (!Geometry.isEmpty()) Form.restoreGeometry(Geometry);
}

void SaveMainSettings(const TAAForm& Form, QSettings& Settings) {
  Settings.setValue(kFormat, Form.FilterComboBox()->currentIndex());
  Settings.setValue(kTargetDir, Form.DirectoryEdit()->text());
  Settings.setValue(kOpenDir, Form.OpenPictureDialog().InitialDir);
  Settings.setValue(kQuality, int(Form.JPEGCompressionDlg().StoredQuality()));
  Settings.setValue(kProgressive, Form.JPEGCompressionDlg().StoredProgressive());
  Settings.setValue(kGeometry, Form.saveGeometry());
  // Writes the values out at once instead of at some later time.
  Settings.sync();
}

}  // namespace kw
