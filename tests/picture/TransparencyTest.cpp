// Transparency and colour profiles on the way to a target: composited onto white (blended) for
// targets without alpha, kept for the others; padding bytes are not alpha; a transparent palette
// index turns white; a profile is converted to sRGB for targets that cannot carry it.
#include <gtest/gtest.h>

#include <lcms2.h>

#include "formats/FormatReaders.h"
#include "picture/ColourProfile.h"
#include "picture/Picture.h"
#include "picture/Transparency.h"
#include "platform/Bitmap.h"
#include "support/TestSupport.h"

using namespace kw;
using namespace kwtest;

namespace {
// One row of BGRA pixels as a pf32bit bitmap.
TBitmap Row32(std::vector<uint8_t> BGRA) {
  TBitmap B;
  B.SetPixelFormat(pf32bit);
  B.SetSize(int(BGRA.size() / 4), 1);
  std::copy(BGRA.begin(), BGRA.end(), B.ScanLine(0));
  return B;
}
std::vector<uint8_t> Pixels(const TBitmap& B) { return {B.ScanLine(0), B.ScanLine(0) + B.Width() * 4}; }
}  // namespace

TEST(Transparency, CompositesOntoWhiteOnlyForTargetsWithoutAlpha) {
  // Opaque blue, invisible red, half transparent black, a quarter visible green.
  const std::vector<uint8_t> In = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 128, 0, 255, 0, 64};
  TBitmap ForJpeg = Row32(In);
  PrepareTransparency(ForJpeg, false);
  EXPECT_EQ(Pixels(ForJpeg), (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 255, 255, 127, 127, 127, 255, 191, 255, 191, 255}));
  TBitmap ForPng = Row32(In);
  PrepareTransparency(ForPng, true);
  EXPECT_EQ(Pixels(ForPng), In);
}

TEST(Transparency, PaddingAndAllZeroFourthBytesAreOpaque) {
  for (bool Flagged : {true, false}) {
    TBitmap B = Row32({10, 20, 30, Flagged ? uint8_t(7) : uint8_t(0), 40, 50, 60, 0});
    B.Metadata().AlphaIsPadding = Flagged;
    PrepareTransparency(B, true);
    EXPECT_EQ(Pixels(B), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    EXPECT_FALSE(B.Metadata().AlphaIsPadding);
  }
}

TEST(Transparency, TransparentIndexTurnsWhiteOrStays) {
  TBitmap B;
  B.SetPixelFormat(pf8bit);
  B.SetPalette({{255, 0, 0, 0}, {0, 0, 0, 0}});
  B.SetSize(2, 1);
  B.Metadata().TransparentIndex = 0;
  TBitmap Kept = B;
  PrepareTransparency(B, false);
  EXPECT_EQ(B.Palette()[0], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(B.Metadata().TransparentIndex, -1);
  PrepareTransparency(Kept, true);
  EXPECT_EQ(Kept.Metadata().TransparentIndex, 0);
  EXPECT_EQ(Kept.Palette()[0], (TPaletteEntry{255, 0, 0, 0}));
}

TEST(Transparency, PngAlphaReachesTargetsThatHoldIt) {
  RegisterAllFormats();
  TBitmap B;
  ASSERT_TRUE(LoadPictureIntoBitmap(Fixture("modern/source.png"), B, nullptr, true));
  ASSERT_EQ(B.PixelFormat(), pf32bit);
  EXPECT_EQ(B.ScanLine(0)[3], 0);            // the transparent corner
  EXPECT_EQ(B.ScanLine(0)[2], 255);          // with its hidden red
  EXPECT_EQ(B.ScanLine(11)[4 * 10 + 3], 128);
  // Without KeepAlpha the picture is drawn onto white as before.
  ASSERT_TRUE(LoadPictureIntoBitmap(Fixture("modern/source.png"), B));
  EXPECT_EQ(B.PixelFormat(), pf24bit);
  EXPECT_EQ(B.ScanLine(0)[2], 255);
  EXPECT_EQ(B.ScanLine(0)[1], 255);
}

TEST(ColourProfile, ConvertedToSRGBForTargetsWithoutProfilesAndKeptForOthers) {
  // A linear-light profile with sRGB's primaries: linear 50 % grey is sRGB 188.
  cmsToneCurve* Linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* Curves[3] = {Linear, Linear, Linear};
  cmsCIExyY White;
  cmsWhitePointFromTemp(&White, 6504);
  const cmsCIExyYTRIPLE Primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsHPROFILE P = cmsCreateRGBProfile(&White, &Primaries, Curves);
  cmsUInt32Number Size = 0;
  cmsSaveProfileToMem(P, nullptr, &Size);
  std::vector<uint8_t> Icc(Size);
  cmsSaveProfileToMem(P, Icc.data(), &Size);
  cmsCloseProfile(P);
  cmsFreeToneCurve(Linear);

  TBitmap B = SolidBitmap(pf24bit, 2, 2, 128, 128, 128);
  B.Metadata().IccProfile = Icc;
  TBitmap Kept = B;
  PrepareColourProfile(B, false);
  EXPECT_TRUE(B.Metadata().IccProfile.empty());
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(B.ScanLine(0)[c], 188, 2);
  PrepareColourProfile(Kept, true);
  EXPECT_EQ(Kept.Metadata().IccProfile, Icc);
  EXPECT_EQ(Kept.ScanLine(0)[0], 128);
  // A CMYK profile does not describe the RGB pixels a reader made: it is dropped.
  std::copy_n("CMYK", 4, Kept.Metadata().IccProfile.begin() + 16);
  PrepareColourProfile(Kept, true);
  EXPECT_TRUE(Kept.Metadata().IccProfile.empty());
}
