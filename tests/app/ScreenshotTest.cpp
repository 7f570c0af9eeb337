// Pictures of the windows for the README. Runs only when KOLWERRA_SCREENSHOT_DIR names a folder
// (scripts/screenshot.sh starts it under a virtual X display); otherwise it is skipped.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/AboutUnit.h"
#include "app/ConvertingUnit.h"
#include "app/DirectoryEdit.h"
#include "app/MainUnit.h"
#include "app/PictureDialog.h"
#include "support/TestSupport.h"

using namespace kw;
namespace fs = std::filesystem;

namespace {
void Save(QWidget* W, const QString& Dir, const QString& Name) {
  QApplication::processEvents();
  QTest::qWait(150);
  ASSERT_TRUE(W->grab().save(Dir + "/" + Name)) << Name.toStdString();
}
}  // namespace

TEST(Screenshots, OfEveryWindow) {
  const QString Dir = qEnvironmentVariable("KOLWERRA_SCREENSHOT_DIR");
  if (Dir.isEmpty()) GTEST_SKIP() << "KOLWERRA_SCREENSHOT_DIR not set";

  // A folder of holiday pictures, one of them damaged.
  // A short, readable folder name for the pictures; removed again at the end.
  const fs::path Fotos = fs::temp_directory_path() / "Fotos";
  fs::remove_all(Fotos);
  struct TRemove {
    fs::path P;
    ~TRemove() { fs::remove_all(P); }
  } Remove{Fotos};
  fs::create_directories(Fotos / "konvertiert");
  const std::pair<const char*, const char*> Pictures[] = {
      {"bmp/g/pal8.bmp", "Strand.bmp"},     {"bmp/g/rgb24.bmp", "Hafen.bmp"},
      {"ico/python.ico", "Symbol.ico"},     {"bmp/b/shortfile.bmp", "Sonnenuntergang.bmp"},
      {"bmp/g/pal4.bmp", "Leuchtturm.bmp"}, {"bmp/g/pal8os2.bmp", "Dünen.bmp"}};
  QStringList Files;
  for (auto [From, To] : Pictures) {
    fs::copy_file(kwtest::TestData(From), Fotos / fs::u8path(To));
    Files << QString::fromStdString(Utf8(Fotos / fs::u8path(To)));
  }

  TAAForm Form;
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  Form.AddFiles(Files);
  Form.DirectoryEdit()->setText(QString::fromStdString(Utf8(Fotos / "konvertiert")));
  Form.FilenameListBox()->setCurrentRow(1);
  Save(&Form, Dir, "main-window.png");
  // The target list, opened.
  Form.FilterComboBox()->showPopup();
  Save(Form.FilterComboBox()->view()->window(), Dir, "target-formats.png");
  Form.FilterComboBox()->hidePopup();

  // A run, then the status window as it stays afterwards.
  Form.FilenameListBox()->clearSelection();
  QTest::mouseClick(Form.ConvertPicsBtn(), Qt::LeftButton);
  Save(Form.StatusForm(), Dir, "status-window.png");
  Form.StatusForm()->hide();

  TAboutForm* About = Form.AboutForm();
  About->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(About));
  Save(About, Dir, "about-box.png");
  About->hide();

  auto Dialog = Form.OpenPictureDialog().CreateDialog(&Form);
  Dialog->setDirectory(QString::fromStdString(Utf8(Fotos)));
  Dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
  QTest::qWait(400);  // the file list fills in the background
  Dialog->selectFile(Files[0]);
  Save(Dialog.get(), Dir, "open-dialog.png");
  // Its list of file types, opened.
  if (auto* Types = Dialog->findChild<QComboBox*>("fileTypeCombo")) {
    Types->showPopup();
    Save(Types->view()->window(), Dir, "open-dialog-types.png");
    Types->hidePopup();
  }
}
