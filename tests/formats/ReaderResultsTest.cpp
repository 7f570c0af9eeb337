// One row per readable format: a sample file, loaded the way a conversion run loads it, and
// what it gives (size and pixel format of the run's bitmap) or the message it is refused with.
// A reader change that alters a row shows up here as a diff of this table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/FormatReaders.h"
#include "formats/GeneratedPictures.h"
#include "picture/Picture.h"
#include "platform/Bitmap.h"
#include "support/TestSupport.h"

using namespace kw;

namespace {

enum class TFrom { Samples, Fixtures, Legacy, Png };

struct TResult {
  TFrom From;
  const char* File;
  int Width, Height;
  TPixelFormat Format;
  const char* Refusal;  // the message begins with this; nullptr when the file loads
};

const TResult kResults[] = {
    {TFrom::Samples, "bmp/g/pal8.bmp", 127, 64, pf8bit, nullptr},
    {TFrom::Samples, "bmp/g/rgb16-565.bmp", 127, 64, pf16bit, nullptr},
    {TFrom::Samples, "bmp/b/reallybig.bmp", 0, 0, pfDevice, "Picture too large"},
    {TFrom::Samples, "gif/hopper.gif", 128, 128, pf8bit, nullptr},
    {TFrom::Samples, "gif/decompression_bomb.gif", 0, 0, pfDevice, "GIF LZW: initial code size 143 is larger than 11."},
    {TFrom::Samples, "ico/hopper.ico", 16, 16, pf24bit, nullptr},
    {TFrom::Samples, "ico/decompression_bomb.ico", 0, 0, pfDevice, "Picture too large"},
    {TFrom::Samples, "jpeg/hopper.jpg", 128, 128, pf24bit, nullptr},
    {TFrom::Samples, "pcx/pil184.pcx", 447, 144, pf1bit, nullptr},
    {TFrom::Samples, "pcx/ossfuzz-4836216264589312.pcx", 0, 0, pfDevice, "PCX: wrong pixel format"},
    {TFrom::Samples, "pnm/hopper.ppm", 128, 128, pf24bit, nullptr},
    {TFrom::Samples, "pnm/hopper_8bit.pgm", 128, 128, pf8bit, nullptr},
    {TFrom::Samples, "pnm/hopper_1bit.pbm", 128, 128, pf1bit, nullptr},
    {TFrom::Samples, "pcd/hopper.pcd", 768, 512, pf24bit, nullptr},
    {TFrom::Samples, "psd/hopper.psd", 128, 128, pf24bit, nullptr},
    {TFrom::Samples, "sgi/hopper.sgi", 128, 128, pf24bit, nullptr},
    {TFrom::Samples, "tga/200x32_l_bl_rle.tga", 200, 32, pf8bit, nullptr},
    {TFrom::Samples, "tiff/copyleft.tiff", 220, 220, pf24bit, nullptr},
    {TFrom::Fixtures, "metafile/shapes.wmf", 240, 180, pf24bit, nullptr},
    {TFrom::Fixtures, "metafile/shapes.emf", 242, 181, pf24bit, nullptr},
    {TFrom::Legacy, "rgb_up.rla", 300, 7, pf24bit, nullptr},
    {TFrom::Legacy, "pal256.cut", 260, 4, pf8bit, nullptr},
    {TFrom::Legacy, "small.pic", 3, 2, pf8bit, nullptr},
    {TFrom::Png, "c3d4ti.png", 37, 19, pf24bit, nullptr},
};

std::filesystem::path PathOf(const TResult& R) {
  switch (R.From) {
    case TFrom::Samples: return kwtest::TestData(R.File);
    case TFrom::Fixtures: return kwtest::Fixture(R.File);
    case TFrom::Legacy: return kwtest::LegacyPictures() / R.File;
    default: return kwtest::PngPictures() / R.File;
  }
}

}  // namespace

TEST(ReaderResults, EveryFormatGivesItsRow) {
  RegisterAllFormats();
  for (const TResult& R : kResults) {
    SCOPED_TRACE(R.File);
    TBitmap Bitmap;
    std::string Reason;
    const bool Loaded = LoadPictureIntoBitmap(PathOf(R), Bitmap, &Reason);
    if (R.Refusal) {
      EXPECT_FALSE(Loaded);
      EXPECT_EQ(Reason.rfind(R.Refusal, 0), 0u) << Reason;
      continue;
    }
    ASSERT_TRUE(Loaded) << Reason;
    EXPECT_EQ(Bitmap.Width(), R.Width);
    EXPECT_EQ(Bitmap.Height(), R.Height);
    EXPECT_EQ(Bitmap.PixelFormat(), R.Format);
  }
}
