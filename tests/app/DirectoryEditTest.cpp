// The target-folder edit and its "Verzeichnis auswählen" dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "app/DirectoryEdit.h"
#include "support/TestSupport.h"

using namespace kw;

namespace {
QString Q(const std::filesystem::path& P) { return QString::fromStdString(Utf8(P)); }

// Runs Action on the next modal window once the event loop of an exec() is running.
template <class T>
void WhenModal(std::function<void(T*)> Action) {
  QTimer::singleShot(0, [Action] {
    auto* W = dynamic_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(W, nullptr);
    Action(W);
  });
}
}  // namespace

TEST(DirectoryDialog, AsksBeforeCreatingAMissingFolder) {
  kwtest::TTempDir Temp;
  const auto Missing = Temp / "neu" / "unter";
  TSelectDirDialog Dialog(Q(Temp.Path()));
  EXPECT_EQ(Dialog.windowTitle(), "Verzeichnis auswählen");
  EXPECT_EQ(Dialog.Directory(), Q(Temp.Path()));
  Dialog.show();
  Dialog.DirectoryNameEdit()->setText(Q(Missing));

  // Nein (the real question box) keeps the dialog open and creates nothing.
  WhenModal<QMessageBox>([](QMessageBox* Box) {
    EXPECT_EQ(Box->text(), "Das angegebene Verzeichnis existiert nicht. Soll es angelegt werden?");
    EXPECT_EQ(Box->button(QMessageBox::Yes)->text().remove('&'), "Ja");
    EXPECT_EQ(Box->button(QMessageBox::No)->text().remove('&'), "Nein");
    Box->button(QMessageBox::No)->click();
  });
  Dialog.accept();
  EXPECT_TRUE(Dialog.isVisible());
  EXPECT_FALSE(std::filesystem::exists(Missing));

  // Ja creates the folder with its parents and closes.
  Dialog.ConfirmCreate = [](QWidget*, const QString&) { return true; };
  Dialog.accept();
  EXPECT_FALSE(Dialog.isVisible());
  EXPECT_EQ(Dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(std::filesystem::is_directory(Missing));
}

TEST(DirectoryDialog, StartsInTheRootWhenTheStartFolderIsMissing) {
  TSelectDirDialog Dialog("/gibt/es/nicht");
  EXPECT_TRUE(QDir(Dialog.Directory()).isRoot()) << Dialog.Directory().toStdString();
}

TEST(DirectoryEdit, BrowseButtonSetsTextAndNextStartFolder) {
  kwtest::TTempDir Temp;
  TDirectoryEdit Edit;
  Edit.resize(217, 21);
  Edit.SetInitialDir(Q(Temp.Path()));
  EXPECT_TRUE(Edit.isReadOnly());

  // Cancel changes nothing.
  WhenModal<TSelectDirDialog>([&](TSelectDirDialog* D) {
    EXPECT_EQ(D->Directory(), Q(Temp.Path()));
    D->reject();
  });
  EXPECT_FALSE(Edit.DoClick());
  EXPECT_TRUE(Edit.text().isEmpty());

  std::filesystem::create_directory(Temp / "Ziel");
  WhenModal<TSelectDirDialog>([&](TSelectDirDialog* D) {
    D->DirectoryNameEdit()->setText(Q(Temp / "Ziel"));
    D->accept();
  });
  QTest::mouseClick(Edit.Button(), Qt::LeftButton);
  EXPECT_EQ(Edit.text(), Q(Temp / "Ziel"));
  EXPECT_EQ(Edit.InitialDir(), Q(Temp / "Ziel"));

  // The next dialog starts in the edit's folder.
  WhenModal<TSelectDirDialog>([&](TSelectDirDialog* D) {
    EXPECT_EQ(D->Directory(), Q(Temp / "Ziel"));
    D->reject();
  });
  Edit.DoClick();
}
