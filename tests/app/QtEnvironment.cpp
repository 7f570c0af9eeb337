/*
 * Gives the test program one QApplication, built before the first test and destroyed after the
 * last.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "app/Setup.h"
#include "formats/FormatReaders.h"

namespace {

class TQtEnvironment : public testing::Environment {
public:
  void SetUp() override {
    // A platform chosen by the caller wins; QApplication reads the variable while it is
    // constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kw::RegisterAllFormats();
    FApp = std::make_unique<QApplication>(FArgc, FArgv);
    kw::SetupApplication(*FApp);
  }
  void TearDown() override { FApp.reset(); }

private:
  // QApplication keeps references to these, so they must outlive FApp.
  int FArgc = 1;
  char FName[16] = "test_app";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApp;
};

// gtest owns the environment and sets it up before the first test.
[[maybe_unused]] testing::Environment* const GQtEnvironment = testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace
