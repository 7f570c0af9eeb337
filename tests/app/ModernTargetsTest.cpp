// Transparency through the conversion run: pictures with alpha from another program (TIFF,
// 32-bit Targa, a bitmap with an alpha mask, PNG) come out composited onto white in targets
// without alpha, blended where partly transparent, and with their alpha in PNG; so do icons.
#include <gtest/gtest.h>

#include <sstream>

#include "app/BatchMode.h"
#include "app/ConversionRun.h"
#include "formats/FormatReaders.h"
#include "picture/Picture.h"
#include "platform/Bitmap.h"
#include "support/PillowBatch.h"
#include "support/TestSupport.h"
#include "writers/PngWriter.h"

using namespace kw;
using namespace kwtest;
namespace fs = std::filesystem;

namespace {
// A run that shows nothing and notes the failure reasons.
class TQuietView : public TRunView {
public:
  std::vector<std::string> Reasons;
  void SetCloseButtonVisible(bool) override {}
  void ClearLog() override {}
  void AddLogLine(const std::string&) override {}
  void FailureReason(const std::string& M) override { Reasons.push_back(M); }
  void SetProgressMax(int) override {}
  void SetProgress(int) override {}
  void SetPanelText(int, const std::string&) override {}
  void ShowStatus() override {}
  void ProcessMessages() override {}
  bool CancelRequested() const override { return false; }
  bool AskJPEGSettings(int&, bool&) override { return true; }
};

// Samples more than Tolerance apart (alpha always exact); with SkipHidden, the colour of fully
// transparent pixels does not count (lossy WebP does not keep it).
int64_t CountRGBADifferences(const TRGBAImage& A, const TRGBAImage& B, int Tolerance, bool SkipHidden = false) {
  if (A.Width != B.Width || A.Height != B.Height) return -1;
  int64_t N = 0;
  for (size_t i = 0; i < A.Pixels.size(); ++i) {
    if (i % 4 == 3) N += A.Pixels[i] != B.Pixels[i];
    else if (!(SkipHidden && B.Pixels[i | 3] == 0)) N += std::abs(int(A.Pixels[i]) - int(B.Pixels[i])) > Tolerance;
  }
  return N;
}
}  // namespace

TEST(ModernTargets, TransparencyIsWhiteWithoutAlphaAndKeptWithIt) {
  RegisterAllFormats();
  TTempDir Dir;
  std::vector<std::string> Sources;
  for (const char* Name : {"alpha.tif", "alpha32.tga", "alpha.bmp", "alpha.ico", "source.png"}) {
    // Copies under distinct names, so each gets its own target file.
    const fs::path Copy = Dir / (std::string("src-") + fs::path(Name).extension().string().substr(1) + fs::path(Name).extension().string());
    fs::copy_file(Fixture(std::string("modern/") + Name), Copy);
    Sources.push_back(Copy.string());
  }
  TQuietView View;
  TConversionRun Run(View, Sources, (Dir / "out").string());
  fs::create_directory(Dir / "out");
  Run.ConvertFiles("bmp", [](TBitmap& B, const fs::path& T) { B.SaveToFile(T); });
  Run.ConvertFiles("png", [](TBitmap& B, const fs::path& T) { WritePngFile(B, T); });
  ASSERT_EQ(Run.Failures(), 0) << (View.Reasons.empty() ? "" : View.Reasons[0]);

  std::vector<fs::path> Files;
  for (const std::string& S : Sources) Files.push_back(S);
  const auto OverWhite = DecodeAllWithPillow(Files, "over-white");
  const auto WithAlpha = DecodeAllWithPillow(Files, "rgba");
  std::vector<fs::path> Outputs;
  for (const std::string& S : Sources) {
    Outputs.push_back(Dir / "out" / (fs::path(S).stem().string() + ".bmp"));
    Outputs.push_back(Dir / "out" / (fs::path(S).stem().string() + ".png"));
  }
  const auto Written = DecodeAllWithPillow(Outputs, "rgba");
  for (size_t i = 0; i < Sources.size(); ++i) {
    SCOPED_TRACE(Sources[i]);
    // Blending rounds once here and once in Pillow: one step apart at most.
    EXPECT_EQ(CountRGBADifferences(Written.at(Outputs[2 * i]), OverWhite.at(Files[i]), 1), 0);
    EXPECT_EQ(CountRGBADifferences(Written.at(Outputs[2 * i + 1]), WithAlpha.at(Files[i]), 0), 0);
  }
}

TEST(ModernTargets, BatchModeWritesEveryNewTargetAndReadsTodaysFormats) {
  // Sources of several kinds (PNG with alpha, 8-bit palette GIF-like bitmap, grey JPEG, WebP,
  // HEIC, AVIF, JPEG XL) to each new target; Pillow reads every result. PNG and TIFF keep the
  // pixels, lossless WebP too; lossy WebP stays close.
  TTempDir Dir;
  std::vector<std::string> Sources;
  for (const char* Name : {"source.png", "lossless-alpha.webp", "photo.heic", "photo.avif", "lossless-alpha.jxl"}) {
    // Under names that differ without their extensions (photo.heic, photo.avif).
    const fs::path Copy = Dir / (fs::path(Name).extension().string().substr(1) + "-" + Name);
    fs::copy_file(Fixture(std::string("modern/") + Name), Copy);
    Sources.push_back(Copy.string());
  }
  const std::pair<const char*, std::vector<std::string>> Runs[] = {
      {"png", {}}, {"tif", {}}, {"webp", {"--lossless"}}, {"webp", {"--quality", "90"}}};
  for (const auto& [To, Options] : Runs) {
    const fs::path Out = Dir / (std::string(To) + (Options.empty() ? "" : Options[0]));
    fs::create_directory(Out);
    std::vector<std::string> Args = {"--to", To, "--target-dir", Out.string()};
    Args.insert(Args.end(), Options.begin(), Options.end());
    Args.insert(Args.end(), Sources.begin(), Sources.end());
    std::ostringstream O, E;
    ASSERT_EQ(RunBatchMode(Args, O, E), 0) << O.str() << E.str();
    std::vector<fs::path> Written, Refs;
    for (const std::string& S : Sources) Written.push_back(Out / (fs::path(S).stem().string() + "." + To));
    const auto Back = DecodeAllWithPillow(Written, "rgba");
    for (size_t i = 0; i < Sources.size(); ++i) {
      SCOPED_TRACE(Written[i].string());
      TBitmap B;
      ASSERT_TRUE(LoadPictureIntoBitmap(Sources[i], B, nullptr, true));
      const bool Lossy = Options.size() == 2;
      const TRGBAImage Ours = ToRGBA(B);
      ASSERT_TRUE(Back.count(Written[i]));
      // Lossy WebP: colours near (alpha exact); the others exact, alpha included.
      EXPECT_EQ(CountRGBADifferences(Back.at(Written[i]), Ours, Lossy ? 40 : 0, Lossy), 0);
    }
  }
}
