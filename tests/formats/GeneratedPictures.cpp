#include "formats/GeneratedPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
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
  if (RunCommand("/usr/bin/python3 '" + Fixture(Script).string() + "' '" + Out.string() + "'", &Log) != 0)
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
  auto Bytes = ReadFileBytes(std::filesystem::path(File).replace_extension(".rgba"));
  auto Nl = std::find(Bytes.begin(), Bytes.end(), '\n');
  std::istringstream Head(std::string(Bytes.begin(), Nl));
  TRGBAImage Img;
  Head >> Img.Width >> Img.Height;
  if (Nl != Bytes.end()) Img.Pixels.assign(Nl + 1, Bytes.end());
  return Img;
}

void ExpectGeneratedPicture(const std::filesystem::path& File, kw::TPixelFormat Format) {
  kw::RegisterAllFormats();
  kw::TBitmap Bitmap;
  std::string Reason;
  ASSERT_TRUE(kw::LoadPictureIntoBitmap(File, Bitmap, &Reason)) << File.filename() << ": " << Reason;
  EXPECT_EQ(Bitmap.PixelFormat(), Format) << File.filename();
  ExpectSamePicture(GeneratedTruth(File), Bitmap, File.filename().string(), 0, 0);
}

void LoadPrefixes(const std::vector<uint8_t>& File, const std::function<void(const std::vector<uint8_t>&)>& Load,
                  bool AllFail) {
  ExpectDamageRefusedCleanly(
      File, {.DenseUpTo = 4096, .SparseStep = File.size() <= 4096 ? 1 : File.size() / 251 + 1, .PrefixesRefused = AllFail},
      Load);
}

}  // namespace kwtest
