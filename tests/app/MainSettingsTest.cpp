// The window's remembered choices: what one start stores, the next start shows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSettings>
#include <QTest>
#include <memory>

#include "app/DirectoryEdit.h"
#include "app/MainSettings.h"
#include "app/MainUnit.h"
#include "app/PictureDialog.h"
#include "platform/Streams.h"
#include "support/TestSupport.h"
#include "writers/dialogs/JPEGCompressionDlg.h"

using namespace kw;

namespace {
// Checks the saving and loading of the window's settings through a temporary INI file, with one
// form for each program start. StartWindow shows a fresh form, waits until it is exposed and only
// then loads the settings, so the stored size and position are applied to a window already on
// screen. One test changes a first window, saves it and compares a second one; the other fills the
// store by hand with values that no longer fit.
std::unique_ptr<TAAForm> StartWindow(QSettings& Settings) {
  auto Form = std::make_unique<TAAForm>();
  Form->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  LoadMainSettings(*Form, Settings);
  return Form;
}
}  // namespace

TEST(MainSettings, SecondStartShowsWhatTheFirstLeft) {
  kwtest::TTempDir Tmp;
  const QString Ini = QString::fromStdString(Utf8(Tmp / "Kolwerra.conf"));
  const QString Target = QString::fromStdString(Utf8(Tmp.Path()));
  std::filesystem::create_directory(Tmp / "Bilder");
  const QString Pictures = QString::fromStdString(Utf8(Tmp / "Bilder"));
  {
    // Locals die in reverse order, so the first window goes before its QSettings, whose destructor
    // writes pending changes. The block must therefore end before the same file is opened for the
    // second start.
    QSettings Settings(Ini, QSettings::IniFormat);
    auto First = StartWindow(Settings);
    EXPECT_EQ(First->FilterComboBox()->currentIndex(), 0);  // nothing stored yet: the defaults
    EXPECT_EQ(First->DirectoryEdit()->text(), "");
    First->FilterComboBox()->setCurrentIndex(1);
    First->DirectoryEdit()->setText(Target);
    First->OpenPictureDialog().InitialDir = Pictures;
    First->JPEGCompressionDlg().SetStoredQuality(42);
    First->JPEGCompressionDlg().SetStoredProgressive(true);
    First->resize(520, 410);
    First->move(37, 29);
    First->close();
    // Saving comes after close(), so size and position must still be readable from the hidden
    // window.
    SaveMainSettings(*First, Settings);
  }
  QSettings Settings(Ini, QSettings::IniFormat);
  auto Second = StartWindow(Settings);
  EXPECT_EQ(Second->FilterComboBox()->currentIndex(), 1);
  EXPECT_EQ(Second->DirectoryEdit()->text(), Target);
  EXPECT_EQ(Second->OpenPictureDialog().InitialDir, Pictures);
  EXPECT_EQ(Second->JPEGCompressionDlg().StoredQuality(), 42);
  EXPECT_TRUE(Second->JPEGCompressionDlg().StoredProgressive());
  EXPECT_EQ(Second->size(), QSize(520, 410));
  EXPECT_EQ(Second->pos(), QPoint(37, 29));
}

TEST(MainSettings, StaleValuesAreLeftOut) {
  kwtest::TTempDir Tmp;
  QSettings Settings(QString::fromStdString(Utf8(Tmp / "Kolwerra.conf")), QSettings::IniFormat);
  // The box has six formats, 0 to 5, so index 9 matches none and the default 0 must stay.
  Settings.setValue("Ziel/Format", 9);
  Settings.setValue("Ziel/Verzeichnis", QString::fromStdString(Utf8(Tmp / "weg")));
  Settings.setValue("Dialog/Verzeichnis", QString::fromStdString(Utf8(Tmp / "auch weg")));
  Settings.setValue("JPEG/Qualitaet", 400);
  auto Form = StartWindow(Settings);
  EXPECT_EQ(Form->FilterComboBox()->currentIndex(), 0);
  EXPECT_EQ(Form->DirectoryEdit()->text(), "");
  EXPECT_NE(Form->OpenPictureDialog().InitialDir, QString::fromStdString(Utf8(Tmp / "auch weg")));
  // 400 cut to eight bits would give 144 (400 - 256).
  EXPECT_NE(Form->JPEGCompressionDlg().StoredQuality(), 144);
}
