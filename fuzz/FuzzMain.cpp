// The libFuzzer entry points, shared by every fuzz executable: fuzz_NAME runs the target NAME.
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/FuzzTargets.h"
#include "platform/Exceptions.h"

namespace {
// Set once by LLVMFuzzerInitialize, which aborts rather than leave it null, so
// LLVMFuzzerTestOneInput uses it unchecked.
const kw::fuzz::TTarget* Target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::string Name = std::filesystem::path((*argv)[0]).filename().string();
  // fuzz_tiff becomes tiff; a name without the prefix is looked up as it stands.
  if (Name.starts_with("fuzz_")) Name.erase(0, 5);
  Target = kw::fuzz::FindTarget(Name);
  if (!Target) {
    std::fprintf(stderr, "no fuzz target called %s (the executable is named fuzz_TARGET)\n", Name.c_str());
    std::abort();
  }
  if (Target->NeedsGuiApplication) {
    // Must come before the application is constructed, which reads it; the 0 keeps a value already
    // set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static std::unique_ptr<QGuiApplication> App = std::make_unique<QGuiApplication>(*argc, *argv);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  try {
    Target->Run(Data, Size);
  } catch (const kw::Exception&) {
    // a clean refusal
  }
  return 0;
}
