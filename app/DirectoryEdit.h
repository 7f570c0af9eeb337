// TDirectoryEdit: a read-only edit with a folder button inside its right edge. The button (or
// Ctrl+Enter in the edit) opens the "Verzeichnis auswählen" dialog; the folder chosen there
// becomes the edit's text and the dialog's next start folder.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <functional>

class QComboBox;
class QFileSystemModel;
class QToolButton;
class QTreeView;

namespace kw {

class TSelectDirDialog : public QDialog {
public:
  static constexpr const char* kCreatePrompt =
      "Das angegebene Verzeichnis existiert nicht. Soll es angelegt werden?";

  // StartDir: where the dialog starts (the root of the current drive if it does not exist).
  explicit TSelectDirDialog(const QString& StartDir, QWidget* Parent = nullptr);

  // The folder in the edit, made absolute (a relative name counts from the folder shown).
  QString Directory() const;
  void SetDirectory(const QString& Dir);
  QLineEdit* DirectoryNameEdit() const { return FEdit; }

  // Asks whether a missing folder should be created (Ja/Nein); replaceable for tests.
  std::function<bool(QWidget* Parent, const QString& Dir)> ConfirmCreate;

  // OK: a missing folder is created with its parents after a Ja; Nein keeps the dialog open.
  void accept() override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void ShowInTree();
  QString FShown;  // the folder selected in the tree
  QLineEdit* FEdit;
  QTreeView* FTree;
  QFileSystemModel* FModel;
  QComboBox* FDrives;
};

class TDirectoryEdit : public QLineEdit {
public:
  explicit TDirectoryEdit(QWidget* Parent = nullptr);
  QString InitialDir() const { return FInitialDir; }
  void SetInitialDir(const QString& Dir) { FInitialDir = Dir; }
  QToolButton* Button() const { return FButton; }
  // The button's action: runs the dialog; true when a folder was chosen.
  bool DoClick();

protected:
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void changeEvent(QEvent* Event) override;

private:
  QString FInitialDir;
  QToolButton* FButton;
};

}  // namespace kw
