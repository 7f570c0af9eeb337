// Transparency through the conversion run: pictures with alpha from another program (TIFF,
// 32-bit Targa, a bitmap with an alpha mask, PNG) come out composited onto white in targets
// without alpha, blended where partly transparent, and with their alpha in PNG; so do icons and
// a GIF's transparent index. Colour profiles reach the targets that carry them and convert the
// pixels for the others; failed writes leave nothing behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "app/BatchMode.h"
#include "app/ConversionRun.h"
#include "formats/FormatReaders.h"
#include "picture/Picture.h"
#include "platform/Bitmap.h"
#include "support/PillowBatch.h"
#include "support/TestProfiles.h"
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

namespace {
// The lines of a text file.
std::vector<std::string> Lines(const fs::path& File) {
  const std::vector<uint8_t> Bytes = ReadFileBytes(File);
  std::istringstream In(std::string(Bytes.begin(), Bytes.end()));
  std::vector<std::string> Result;
  for (std::string L; std::getline(In, L);) Result.push_back(L);
  return Result;
}

// Runs the program in batch mode from a shell (Prefix runs before it, e.g. limits); its output
// and error output go to Dir/out.txt and Dir/err.txt. Returns its exit status.
int RunProgram(const fs::path& Dir, const std::string& Prefix, const std::vector<std::string>& Args) {
  std::string Command = Prefix + " " + ShellQuote(KOLWERRA_BINARY);
  for (const std::string& A : Args) Command += " " + ShellQuote(A);
  Command += " > " + ShellQuote((Dir / "out.txt").string()) + " 2> " + ShellQuote((Dir / "err.txt").string());
  return RunCommand("env -u DISPLAY bash -c " + ShellQuote(Command));
}
}  // namespace

TEST(ModernTargets, GifTransparencyStaysInTargetsThatHoldItAndIsWhiteElsewhere) {
  // A 5 x 4 image at (3, 2) on a 12 x 9 screen, one pixel transparent: the screen around the
  // image is transparent too.
  TTempDir Dir;
  const fs::path Gif = Dir / "screen.gif";
  ASSERT_EQ(RunCommand("convert -size 5x4 xc:red -fill blue -draw 'point 1,1' -fill lime -draw 'point 3,2' "
                       "-transparent blue -repage 12x9+3+2 " + ShellQuote(Gif.string())),
            0);
  const TRGBAImage WithAlpha = DecodeWithPillow(Gif, "rgba"), OverWhite = DecodeWithPillow(Gif, "over-white");
  const struct {
    std::vector<std::string> Args;
    const char* Ext;
    bool HoldsAlpha;
  } Cases[] = {{{"--to", "png"}, "png", true},    {{"--to", "tif"}, "tif", true},  {{"--to", "webp", "--lossless"}, "webp", true},
               {{"--to", "bmp"}, "bmp", false},   {{"--to", "tga"}, "tga", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Ext);
    const fs::path Out = Dir / C.Ext;
    fs::create_directory(Out);
    std::vector<std::string> Args = C.Args;
    Args.insert(Args.end(), {"--target-dir", Out.string(), Gif.string()});
    std::ostringstream O, E;
    ASSERT_EQ(RunBatchMode(Args, O, E), 0) << O.str() << E.str();
    const TRGBAImage Back = DecodeWithPillow(Out / (std::string("screen.") + C.Ext), "rgba");
    EXPECT_EQ(CountRGBADifferences(Back, C.HoldsAlpha ? WithAlpha : OverWhite, 0), 0);
  }
  // The PNG stays a palette picture whose transparent entry is marked (tRNS).
  std::string Facts;
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                       "print(im.mode, im.info.get(\"transparency\"))' " +
                           ShellQuote((Dir / "png" / "screen.png").string()),
                       &Facts),
            0);
  EXPECT_EQ(Facts, "P 2\n");
}

TEST(ModernTargets, WriteErrorsGiveOneFailureLineAndLeaveNoFile) {
  // Noise, so that every target file is far larger than the 16 KiB the "full disk" allows.
  TTempDir Dir;
  const fs::path Source = Dir / "noise.png";
  ASSERT_EQ(RunCommand("convert -size 200x200 xc: +noise Random " + ShellQuote(Source.string())), 0);
  // A read-only folder; root writes anywhere, so the program then runs as nobody.
  const fs::path ReadOnly = Dir / "ro";
  fs::create_directory(ReadOnly);
  fs::permissions(Dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(Source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  fs::permissions(ReadOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
  const std::string AsOrdinaryUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  for (const char* To : {"png", "tif", "webp"}) {
    const fs::path Full = Dir / (std::string("full-") + To);
    const std::string Target = std::string("noise.") + To;
    const struct {
      const char* Name;
      std::string Prefix;
      fs::path Folder;
      std::string Reason;
    } Failures[] = {
        {"full disk", "trap '' XFSZ; ulimit -f 16;", Full, "Stream write error"},
        {"read-only folder", AsOrdinaryUser, ReadOnly,
         "Cannot create file \"" + (ReadOnly / Target).string() + "\". Permission denied"}};
    for (const auto& F : Failures) {
      SCOPED_TRACE(std::string(To) + ", " + F.Name);
      fs::create_directories(F.Folder);
      EXPECT_EQ(RunProgram(Dir.Path(), F.Prefix, {"--to", To, "--target-dir", F.Folder.string(), Source.string()}), 1);
      const std::vector<std::string> Out = Lines(Dir / "out.txt"), Err = Lines(Dir / "err.txt");
      ASSERT_EQ(Out.size(), 5u);
      EXPECT_EQ(Out[1], "Konvertierung nach " + (F.Folder / Target).string() + " ist fehlgeschlagen");
      EXPECT_EQ(Err, std::vector<std::string>{"  Grund: " + F.Reason});
      EXPECT_TRUE(fs::is_empty(F.Folder));
    }
  }
}

TEST(ModernTargets, EmbeddedProfilesGoToPngAndConvertPixelsForBmp) {
  // Sources with a wide-gamut RGB profile or a CMYK printing profile, made with Pillow (TIFF
  // uncompressed for the own reader, Deflate for libtiff; Adobe-style inverted CMYK JPEG),
  // ImageMagick (Photoshop, 16-bit CMYK) and cjxl. Pillow converts each through its profile
  // (lcms2, perceptual): the PNG, converted through the profile it carries, and the BMP, whose
  // pixels are converted, must show the same colours.
  TTempDir Dir;
  WriteFileBytes(Dir / "wide.icc", WideRgbProfile());
  WriteFileBytes(Dir / "print.icc", PrintCmykProfile());
  const std::string Make =
      "cd " + ShellQuote(Dir.Path().string()) +
      " && /usr/bin/python3 -c 'from PIL import Image\n"
      "wide, cmyk = open(\"wide.icc\", \"rb\").read(), open(\"print.icc\", \"rb\").read()\n"
      "rgb = Image.new(\"RGB\", (32, 24))\n"
      "rgb.putdata([(x * 8, y * 10, 255 - x * 4 - y * 3) for y in range(24) for x in range(32)])\n"
      "rgb.save(\"rgb.tif\", icc_profile=wide)\n"
      "rgb.save(\"rgb-zip.tif\", icc_profile=wide, compression=\"tiff_adobe_deflate\")\n"
      "rgb.save(\"rgb-src.png\", icc_profile=wide)\n"
      "rgb.convert(\"RGBA\").save(\"rgba-src.png\", icc_profile=wide)\n"
      "ink = Image.new(\"CMYK\", (32, 24))\n"
      "ink.putdata([(x * 8, y * 10, (x + y) * 4, max(0, x - 16) * 12) for y in range(24) for x in range(32)])\n"
      "ink.save(\"cmyk.tif\", icc_profile=cmyk)\n"
      "ink.save(\"cmyk-zip.tif\", icc_profile=cmyk, compression=\"tiff_adobe_deflate\")\n"
      "ink.save(\"cmyk.jpg\", icc_profile=cmyk, quality=100)\n'"
      " && convert rgb.tif rgb.psd && convert cmyk.tif cmyk.psd"
      " && convert cmyk.tif -depth 16 cmyk-16.tif && convert cmyk.tif -depth 16 cmyk-16.psd"
      " && cjxl -d 0 rgb-src.png rgb.jxl > /dev/null 2>&1";
  std::string Log;
  ASSERT_EQ(RunCommand(Make, &Log), 0) << Log;
  // Each source and the file whose Pillow conversion is its reference (Pillow reads neither JPEG
  // XL nor 16-bit CMYK).
  const std::vector<std::pair<std::string, std::string>> Sources = {
      {"rgb.tif", "rgb.tif"},     {"rgb-zip.tif", "rgb.tif"},   {"rgb.psd", "rgb.tif"},      {"rgb.jxl", "rgb.tif"},
      {"cmyk.tif", "cmyk.tif"},   {"cmyk-zip.tif", "cmyk.tif"}, {"cmyk.jpg", "cmyk.jpg"},    {"cmyk.psd", "cmyk.tif"},
      {"cmyk-16.tif", "cmyk.tif"}, {"cmyk-16.psd", "cmyk.tif"}, {"rgb-src.png", "rgb.tif"},
      {"rgba-src.png", "rgb.tif"}};
  std::vector<std::string> Copies;
  std::vector<fs::path> References, Pngs, Bmps;
  for (const auto& [Name, Reference] : Sources) {
    // Copies whose names differ without their extensions (rgb.tif, rgb.psd).
    const fs::path File(Name);
    const std::string Stem = File.stem().string() + "-" + File.extension().string().substr(1);
    Copies.push_back((Dir / (Stem + File.extension().string())).string());
    fs::copy_file(Dir / Name, Copies.back());
    References.push_back(Dir / Reference);
    Pngs.push_back(Dir / "png" / (Stem + ".png"));
    Bmps.push_back(Dir / "bmp" / (Stem + ".bmp"));
  }
  for (const char* To : {"png", "bmp"}) {
    fs::create_directory(Dir / To);
    std::vector<std::string> Args = {"--to", To, "--target-dir", (Dir / To).string()};
    Args.insert(Args.end(), Copies.begin(), Copies.end());
    std::ostringstream O, E;
    ASSERT_EQ(RunBatchMode(Args, O, E), 0) << O.str() << E.str();
  }
  const auto Expected = DecodeAllWithPillow(References, "srgb");
  const auto PngShown = DecodeAllWithPillow(Pngs, "srgb");
  const auto BmpShown = DecodeAllWithPillow(Bmps, "rgba");
  for (size_t i = 0; i < Sources.size(); ++i) {
    SCOPED_TRACE(Sources[i].first);
    ASSERT_TRUE(Expected.count(References[i]) && PngShown.count(Pngs[i]) && BmpShown.count(Bmps[i]));
    // lcms2 rounds differently in its optimised 8- and 16-bit paths: two steps apart at most.
    EXPECT_EQ(CountDifferences(PngShown.at(Pngs[i]), Expected.at(References[i]), 2), 0);
    EXPECT_EQ(CountDifferences(BmpShown.at(Bmps[i]), Expected.at(References[i]), 2), 0);
  }
  // The profiles matter: without them, the colours are far off.
  const auto Plain = DecodeAllWithPillow({Dir / "rgb.tif", Dir / "cmyk.tif"}, "rgba");
  EXPECT_GT(CountDifferences(Plain.at(Dir / "rgb.tif"), Expected.at(Dir / "rgb.tif"), 20), 100);
  EXPECT_GT(CountDifferences(Plain.at(Dir / "cmyk.tif"), Expected.at(Dir / "cmyk.tif"), 20), 100);
}
