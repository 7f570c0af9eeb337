/*
 * Runs the Python generators on first use and compares what the program loads with the pixels they
 * wrote beside each picture. Each folder's path sits in a function-level static, so later calls
 * reuse it and an unrequested generator does not run.
 */
#include "formats/GeneratedPictures.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "formats/FormatReaders.h"
#include "picture/Picture.h"
#include "platform/Exceptions.h"
#include "support/ReaderKit.h"

namespace kwtest {

namespace {
std::filesystem::path Generate(const std::string& Script) {
  static std::vector<std::unique_ptr<TTempDir>> Dirs;  // removed when the test program ends
  Dirs.push_back(std::make_unique<TTempDir>());
  const auto& Out = Dirs.back()->Path();
  std::string Log;
  // A throw here leaves the caller's static uninitialised, so its next call runs the generator
  // again in a fresh folder.
  if (RunCommand("/usr/bin/python3 " + ShellQuote(Fixture(Script).string()) + " " + ShellQuote(Out.string()), &Log) != 0)
    throw std::runtime_error("generator " + Script + " failed: " + Log);
  return Out;
}
}  // namespace

const std::filesystem::path& LegacyPictures() {
  static const std::filesystem::path Dir = Generate("legacy/make_legacy.py");
  return Dir;
}

const std::filesystem::path& PngPictures() {
  static const std::filesystem::path Dir = Generate("png/make_png.py");
  return Dir;
}

TRGBAImage GeneratedTruth(const std::filesystem::path& File) {
  return ReadRGBAFile(std::filesystem::path(File).replace_extension(".rgba"));
}

void ExpectGeneratedPicture(const std::filesystem::path& File, kw::TPixelFormat Format) {
  kw::RegisterAllFormats();
  kw::TBitmap Bitmap;
  std::string Reason;
  // A fatal failure leaves only this function; a caller's loop goes on with the next file.
  ASSERT_TRUE(kw::LoadPictureIntoBitmap(File, Bitmap, &Reason)) << File.filename() << ": " << Reason;
  EXPECT_EQ(Bitmap.PixelFormat(), Format) << File.filename();
  ExpectSamePicture(GeneratedTruth(File), Bitmap, File.filename().string(), 0, 0);
}

}  // namespace kwtest
