// The PNG, TIFF and WebP writers, checked by reading their files back with Pillow: every pixel
// format exact (WebP lossy within 30 dB), the file's own layout (palette stays palette, grey stays
// grey), alpha, a carried colour profile and EXIF block, and write failures that leave no file.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <sstream>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/JPEGImage.h"
#include "support/PillowBatch.h"
#include "support/TestSupport.h"
#include "writers/PngWriter.h"
#include "writers/TiffWriter.h"
#include "writers/WebpWriter.h"

using namespace kw;
using namespace kwtest;
namespace fs = std::filesystem;

namespace {

// A W x H picture of Format whose pixels differ (ramps; palette pictures use every index).
TBitmap Pattern(TPixelFormat Format, int W = 19, int H = 7) {
  TBitmap B;
  B.SetPixelFormat(Format);
  const int Bits = PixelFormatBits(Format);
  if (Bits <= 8) {
    TPalette P(size_t(1) << Bits);
    for (size_t i = 0; i < P.size(); ++i) P[i] = {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5), 0};
    B.SetPalette(P);
  }
  B.SetSize(W, H);
  std::vector<uint8_t> Row(size_t(W) * 4);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      uint8_t* P = &Row[size_t(x) * 4];
      if (Bits <= 8) {
        const TPaletteEntry& E = B.Palette()[size_t(x + y * W) % B.Palette().size()];
        P[0] = E.peBlue, P[1] = E.peGreen, P[2] = E.peRed;
      } else {
        P[0] = uint8_t(x * 13), P[1] = uint8_t(y * 35), P[2] = uint8_t(255 - x * 9);
      }
      P[3] = uint8_t(x < 4 ? 0 : x < 8 ? 100 : 255);
    }
    B.WriteRowBGRA(y, Row.data());
  }
  return B;
}

TBitmap GreyPattern() {
  TBitmap B = Pattern(pf8bit);
  B.SetPalette(GreyPalette());
  return B;
}

// Each file's Pillow mode, colour profile size and EXIF orientation (0: none).
struct TPillowFacts {
  std::string Mode;
  size_t IccSize = 0;
  int Orientation = 0;
};
std::vector<TPillowFacts> PillowFacts(const std::vector<fs::path>& Files) {
  std::string Cmd =
      "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n im = Image.open(f)\n"
      " print(im.mode, len(im.info.get(\"icc_profile\") or b\"\"), im.getexif().get(0x112, 0))'";
  for (const fs::path& F : Files) Cmd += " " + ShellQuote(F.string());
  std::string Out;
  EXPECT_EQ(RunCommand(Cmd, &Out), 0) << Out;
  std::istringstream In(Out);
  std::vector<TPillowFacts> Facts(Files.size());
  for (TPillowFacts& F : Facts) In >> F.Mode >> F.IccSize >> F.Orientation;
  return Facts;
}

// Samples (alpha included) that differ at all.
int64_t CountRGBADifferences(const TRGBAImage& A, const TRGBAImage& B) {
  if (A.Width != B.Width || A.Height != B.Height) return -1;
  int64_t N = 0;
  for (size_t i = 0; i < A.Pixels.size(); ++i) N += A.Pixels[i] != B.Pixels[i];
  return N;
}

double Psnr(const TRGBAImage& A, const TRGBAImage& B) {
  double Sum = 0;
  size_t N = 0;
  for (size_t i = 0; i < A.Pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    const double D = double(A.Pixels[i]) - B.Pixels[i];
    Sum += D * D, ++N;
  }
  return Sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (Sum / double(N)));
}

}  // namespace

TEST(ModernWriters, EveryPixelFormatReadsBackExactlyWithItsOwnLayout) {
  struct TCase {
    const char* Name;
    TBitmap Picture;
    const char* PngMode;  // Pillow's mode of the PNG file
    const char* TiffMode;
  };
  TBitmap Padding = Pattern(pf32bit);
  Padding.Metadata().AlphaIsPadding = true;
  const TCase Cases[] = {
      {"1bit", Pattern(pf1bit), "P", "P"},   {"4bit", Pattern(pf4bit), "P", "P"},
      {"8bit", Pattern(pf8bit), "P", "P"},   {"grey", GreyPattern(), "L", "L"},
      {"15bit", Pattern(pf15bit), "RGB", "RGB"}, {"16bit", Pattern(pf16bit), "RGB", "RGB"},
      {"24bit", Pattern(pf24bit), "RGB", "RGB"}, {"32bit", Pattern(pf32bit), "RGBA", "RGBA"},
      {"32bit-padding", Padding, "RGB", "RGB"},
  };
  TTempDir Dir;
  std::vector<fs::path> Files;
  std::vector<TRGBAImage> Expected;
  for (const TCase& C : Cases) {
    TRGBAImage E = ToRGBA(C.Picture);
    if (C.Picture.Metadata().AlphaIsPadding)
      for (size_t i = 3; i < E.Pixels.size(); i += 4) E.Pixels[i] = 255;
    WritePngFile(C.Picture, Dir / (std::string(C.Name) + ".png"));
    WriteTiffFile(C.Picture, Dir / (std::string(C.Name) + ".tif"));
    WriteWebpFile(C.Picture, {70, true}, Dir / (std::string(C.Name) + ".webp"));
    for (const char* Ext : {".png", ".tif", ".webp"}) {
      Files.push_back(Dir / (std::string(C.Name) + Ext));
      Expected.push_back(E);
    }
  }
  const auto Decoded = DecodeAllWithPillow(Files, "rgba");
  const auto Facts = PillowFacts(Files);
  for (size_t i = 0; i < Files.size(); ++i) {
    SCOPED_TRACE(Files[i].filename().string());
    ASSERT_TRUE(Decoded.count(Files[i]));
    EXPECT_EQ(CountRGBADifferences(Decoded.at(Files[i]), Expected[i]), 0);
    const TCase& C = Cases[i / 3];
    if (i % 3 == 0) EXPECT_EQ(Facts[i].Mode, C.PngMode);
    if (i % 3 == 1) EXPECT_EQ(Facts[i].Mode, C.TiffMode);
  }
  // TIFF: LZW with the horizontal predictor on continuous-tone pictures.
  std::string Info;
  RunCommand("tiffinfo " + ShellQuote((Dir / "24bit.tif").string()), &Info);
  EXPECT_NE(Info.find("Compression Scheme: LZW"), std::string::npos) << Info;
  EXPECT_NE(Info.find("Predictor: horizontal differencing"), std::string::npos) << Info;
}

TEST(ModernWriters, LossyWebpStaysWithin30dBAndKeepsAlpha) {
  TBitmap Photo;
  Photo.SetPixelFormat(pf32bit);
  Photo.SetSize(96, 64);
  for (int y = 0; y < 64; ++y) {
    uint8_t* R = Photo.ScanLine(y);
    for (int x = 0; x < 96; ++x)
      R[4 * x] = uint8_t(128 + 100 * std::sin(x / 9.0)), R[4 * x + 1] = uint8_t(y * 3 + 40),
      R[4 * x + 2] = uint8_t(200 - x), R[4 * x + 3] = x < 20 ? 0 : 255;
  }
  TTempDir Dir;
  WriteWebpFile(Photo, {70, false}, Dir / "photo.webp");
  const TRGBAImage Back = DecodeWithPillow(Dir / "photo.webp", "rgba");
  TRGBAImage Expected = ToRGBA(Photo);
  // Only visible pixels count for the colour; the transparent strip must stay transparent.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      EXPECT_EQ(Back.At(x, y)[3], x < 20 ? 0 : 255) << x << "," << y;
      if (x < 20) std::copy_n(Back.At(x, y), 3, &Expected.Pixels[(size_t(y) * 96 + x) * 4]);
    }
  EXPECT_GT(Psnr(Back, Expected), 30.0);
  // A lower quality gives a smaller file.
  EXPECT_LT(EncodeWebp(Photo, {20, false}).size(), EncodeWebp(Photo, {90, false}).size());
}

TEST(ModernWriters, TransparentPaletteIndexBecomesAlpha) {
  TBitmap B = Pattern(pf8bit);
  B.Metadata().TransparentIndex = 3;
  TTempDir Dir;
  WritePngFile(B, Dir / "t.png");
  WriteTiffFile(B, Dir / "t.tif");
  WriteWebpFile(B, {70, true}, Dir / "t.webp");
  const std::vector<fs::path> Files = {Dir / "t.png", Dir / "t.tif", Dir / "t.webp"};
  const auto Decoded = DecodeAllWithPillow(Files, "rgba");
  EXPECT_EQ(PillowFacts({Dir / "t.png"})[0].Mode, "P");  // the palette stays, with a tRNS entry
  for (const fs::path& F : Files) {
    SCOPED_TRACE(F.filename().string());
    const TRGBAImage& Img = Decoded.at(F);
    for (int i = 0; i < 19 * 7; ++i) EXPECT_EQ(Img.Pixels[size_t(i) * 4 + 3], i % 256 == 3 ? 0 : 255) << i;
  }
}

TEST(ModernWriters, ProfileAndExifAreCarried) {
  // lcms2's sRGB profile; Pillow reports the bytes as stored. The EXIF block holds orientation
  // 1 (the pixels are upright).
  cmsHPROFILE Profile = cmsCreate_sRGBProfile();
  cmsUInt32Number Size = 0;
  cmsSaveProfileToMem(Profile, nullptr, &Size);
  std::vector<uint8_t> Icc(Size);
  cmsSaveProfileToMem(Profile, Icc.data(), &Size);
  cmsCloseProfile(Profile);
  const std::vector<uint8_t> Exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  TBitmap B = Pattern(pf24bit);
  B.Metadata().IccProfile = Icc;
  B.Metadata().Exif = Exif;
  TTempDir Dir;
  WritePngFile(B, Dir / "p.png");
  WriteTiffFile(B, Dir / "p.tif");
  WriteWebpFile(B, {70, false}, Dir / "p.webp");
  TJPEGImage Jpeg;
  Jpeg.Assign(B);
  Jpeg.SaveToFile(Dir / "p.jpg");
  const auto Facts = PillowFacts({Dir / "p.png", Dir / "p.tif", Dir / "p.webp", Dir / "p.jpg"});
  for (size_t i = 0; i < Facts.size(); ++i) EXPECT_EQ(Facts[i].IccSize, Icc.size()) << i;
  EXPECT_EQ(Facts[2].Orientation, 1);  // WebP and JPEG carry the EXIF block
  EXPECT_EQ(Facts[3].Orientation, 1);
  // A grey file takes no RGB profile.
  TBitmap Grey = GreyPattern();
  Grey.Metadata().IccProfile = Icc;
  WritePngFile(Grey, Dir / "g.png");
  EXPECT_EQ(PillowFacts({Dir / "g.png"})[0].IccSize, 0u);
}

TEST(ModernWriters, FailedWriteLeavesNoFile) {
  TTempDir Dir;
  const TBitmap B = Pattern(pf24bit);
  // A folder that does not exist, and a picture WebP cannot hold (wider than 16383 pixels).
  EXPECT_THROW(WritePngFile(B, Dir / "missing" / "a.png"), Exception);
  TBitmap Wide = Pattern(pf24bit, 16384, 1);
  try {
    WriteWebpFile(Wide, {70, false}, Dir / "wide.webp");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(std::string(E.what()).rfind("WebP: ", 0), 0u) << E.what();
  }
  // A read-only folder (root may write there anyway; then there is nothing to check).
  fs::create_directory(Dir / "ro");
  fs::permissions(Dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  bool Refused = false;
  try {
    WriteTiffFile(B, Dir / "ro" / "a.tif");
  } catch (const Exception&) {
    Refused = true;
  }
  if (Refused) EXPECT_TRUE(fs::is_empty(Dir / "ro"));
  fs::permissions(Dir / "ro", fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(Dir / "wide.webp"));
  size_t Left = 0;
  for (const auto& E : fs::directory_iterator(Dir.Path())) Left += E.path().filename() != "ro";
  EXPECT_EQ(Left, 0u);
}
