// TIFF files from other programs: the shared samples and files made here with ImageMagick and
// libtiff's tiffcp, compared pixel by pixel with an independent decoder.
#include <gtest/gtest.h>

#include <map>

#include "formats/TIFFGraphic.h"
#include "platform/Streams.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;

namespace {

// 16-bit grey as the high byte: ImageMagick's 8-bit output rounds instead, so one step apart.
void ExpectNarrowedGrey(const std::filesystem::path& File, const TBitmap& B) {
  EXPECT_EQ(B.PixelFormat(), pf8bit);
  EXPECT_EQ(CountDifferences(ToRGBA(B), DecodeWithImageMagick(File), 1), 0) << File;
}
}  // namespace

TEST(TIFFRealFiles, SharedSamples) {
  // Damaged files of the compressions libtiff reads fail with libtiff's reason.
  const std::string Damaged = "TIFF: ...";
  // What each file must give: "pillow" (the same pixels as Pillow), a check of its own, or the
  // message it must fail with ("...": any message that begins so). Every file must be listed.
  const std::map<std::string, std::string> Expected{
      {"16bit.MM.cropped.tif", "grey16"},
      {"16bit.cropped.tif", "grey16"},
      {"16bit.deflate.tif", "grey16"},
      {"copyleft.tiff", "pillow"},
      {"crash-0c7e0e8e11ce787078f00b5b0ca409a167f070e0.tif", Damaged},
      // Its directory is out of order, so bisection misses the compression field and the
      // strip is taken as uncompressed.
      {"crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif", "loads"},
      {"crash-0e16d3bfb83be87356d026d66919deaefca44dac.tif", Damaged},
      {"crash-1152ec2d1a1a71395b6f2ce6721c38924d025bf3.tif", Damaged},
      {"crash-1185209cf7655b5aed8ae5e77784dfdd18ab59e9.tif", Damaged},
      // Directories out of order that libtiff sorts out.
      {"crash-2020-10-test.tif", "loads"},
      {"crash-338516dbd2f0e83caddb8ce256c22db3bd6dc40f.tif", Damaged},
      {"crash-4f085cc12ece8cde18758d42608bed6a2a2cfb1c.tif", Damaged},
      {"crash-63b1dffefc8c075ddc606c0a2f5fdc15ece78863.tif", "loads"},
      {"crash-74d2a78403a5a59db1fb0a2b8735ac068a75f6e3.tif", "loads"},
      {"crash-86214e58da443d2b80820cff9677a38a33dcbbca.tif", Damaged},
      {"crash-f46f5b2f43c370fe65706c11449f567ecc345e74.tif", Damaged},
      {"hopper.Lab.tif", "lab"},
      {"hopper.tif", "pillow"},
      {"hopper_g4.tif", "pillow"},
      {"hopper_gray_4bpp.tif", "pillow"},
      {"hopper_jpg.tif", "pillow"},
      {"hopper_lzw.tif", "pillow"},
  };
  std::vector<std::filesystem::path> ForPillow;
  for (const auto& [Name, Want] : Expected)
    if (Want == "pillow") ForPillow.push_back(TestData("tiff/" + Name));
  const auto Pillow = DecodeAllWithPillow(ForPillow);
  auto PillowOf = [&](const std::filesystem::path& File) { return Pillow.at(File); };
  for (const auto& File : TestDataFiles("tiff")) {
    const std::string Name = File.filename().string();
    auto It = Expected.find(Name);
    ASSERT_NE(It, Expected.end()) << "no expectation for " << Name;
    auto R = LoadFileOutcome<TTIFFGraphic>(File);
    const std::string& Want = It->second;
    if (Want == "loads") {
      EXPECT_TRUE(R.Picture) << Name << ": " << R.Error;
      continue;
    }
    if (Want.ends_with("...")) {
      EXPECT_EQ(R.Error.substr(0, Want.size() - 3), Want.substr(0, Want.size() - 3)) << Name << ": " << R.Error;
      continue;
    }
    if (Want != "pillow" && Want != "grey16" && Want != "lab") {
      EXPECT_EQ(R.Error, Want) << Name;
      continue;
    }
    ASSERT_TRUE(R.Picture) << Name << ": " << R.Error;
    const TBitmap& B = *R.Picture;
    if (Want == "pillow") {
      ExpectSamePicture(PillowOf(File), B, Name, 0, kAlphaIfHeld);
    } else if (Want == "grey16") {
      ExpectNarrowedGrey(File, B);
    } else {
      // L*a*b* is converted without gamma, unlike any other decoder; the picture must be
      // there and not blank.
      EXPECT_EQ(B.PixelFormat(), pf24bit);
      EXPECT_EQ(B.Width(), 128);
      EXPECT_NE(PixelBGRA(B, 64, 64), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    }
  }
}

TEST(TIFFRealFiles, MadeByImageMagickAndTiffcp) {
  TTempDir Tmp;
  struct Case {
    const char* Name;
    std::string Make;        // ImageMagick arguments after the input picture
    std::string Tiffcp;      // tiffcp options, empty for none
    TPixelFormat Format;
  };
  const Case Cases[] = {
      {"rgb", "-compress none", "", pf24bit},
      {"rgb-lzw", "-compress none", "-c lzw", pf24bit},
      {"rgb-lzw-predictor", "-compress none", "-c lzw:2", pf24bit},
      {"rgb-lzw-predictor-bigendian", "-compress none", "-B -c lzw:2", pf24bit},
      {"rgb-packbits-bigendian", "-compress none", "-B -c packbits", pf24bit},
      {"rgb-strips", "-compress none", "-r 7 -c lzw", pf24bit},
      {"rgba-lzw-predictor", "-alpha set -channel A -fx 'i/w' -compress none", "-c lzw:2", pf32bit},
      {"rgb16-bigendian", "-depth 16 -compress none", "-B -c packbits", pf24bit},
      {"rgb16-lzw", "-depth 16 -compress none", "-c lzw", pf24bit},
      {"grey-lzw-predictor", "-colorspace Gray -compress none", "-c lzw:2", pf8bit},
      {"grey-packbits", "-colorspace Gray -compress none", "-B -c packbits", pf8bit},
      {"palette", "-type Palette -compress none", "-c lzw", pf8bit},
      {"palette-bigendian", "-colors 16 -type Palette -compress none", "-B -c packbits", pf4bit},
      {"bilevel", "-monochrome -depth 1 -compress none", "-c packbits", pf1bit},
      {"bilevel-bigendian", "-monochrome -depth 1 -compress none", "-B -c lzw", pf1bit},
      {"grey-lzw-minwhite", "-colorspace Gray -negate -define tiff:photometric=min-is-white -compress none", "-c lzw", pf8bit},
  };
  // All files are made by one shell and decoded by one Pillow process: starting the tools
  // costs far more than their work.
  std::string Script = "set -e";
  std::vector<std::filesystem::path> Files;
  for (const Case& C : Cases) {
    auto Made = Tmp / (std::string(C.Name) + "-made.tif");
    Files.push_back(Tmp / (std::string(C.Name) + ".tif"));
    Script += "; convert rose: " + C.Make + " " + Made.string();
    Script += C.Tiffcp.empty() ? "; cp " + Made.string() + " " + Files.back().string()
                               : "; tiffcp " + C.Tiffcp + " " + Made.string() + " " + Files.back().string();
  }
  MakeFile(Script);
  const auto Pillow = DecodeAllWithPillow(Files);
  for (size_t i = 0; i < Files.size(); ++i) {
    SCOPED_TRACE(Cases[i].Name);
    auto R = LoadFileOutcome<TTIFFGraphic>(Files[i]);
    ASSERT_TRUE(R.Picture) << R.Error;
    EXPECT_EQ(R.Picture->PixelFormat(), Cases[i].Format);
    ExpectSamePicture(Pillow.at(Files[i]), *R.Picture, Cases[i].Name, 0, kAlphaIfHeld);
  }
  // CMYK: our conversion is (255 - C)(255 - K) / 255, which ImageMagick shares and Pillow
  // does not.
  for (std::string Options : {"-c lzw:2", "-B -c packbits"}) {
    auto Made = Tmp / "cmyk-made.tif", File = Tmp / "cmyk.tif";
    MakeFile("convert rose: -colorspace CMYK -compress none " + Made.string());
    MakeFile("tiffcp " + Options + " " + Made.string() + " " + File.string());
    auto R = LoadFileOutcome<TTIFFGraphic>(File);
    ASSERT_TRUE(R.Picture) << R.Error;
    EXPECT_EQ(CountDifferences(ToRGBA(*R.Picture), DecodeWithImageMagick(File), 1), 0) << Options;
    std::filesystem::remove(File);
  }
}

// 16-bit samples with the predictor, in both byte orders: ImageMagick's LZW and tiffcp's LZW
// (our own decoder) and tiffcp's Deflate (through libtiff) all give the high bytes, within one step
// of ImageMagick's rounding. CMYK is converted from the 16-bit inks by our own decoder (the
// colour's low byte dropped) and from the high bytes through libtiff: up to two steps.
TEST(TIFFRealFiles, SixteenBitPredictorOnBothPaths) {
  TTempDir Tmp;
  struct Case {
    const char* Name;
    std::string Make;  // ImageMagick arguments after the picture
    TPixelFormat Format;
  };
  const Case Cases[] = {
      {"rgb", "", pf24bit},
      {"rgba", "-alpha set -channel A -fx 'i/w' +channel", pf32bit},
      {"grey", "-colorspace Gray", pf8bit},
      {"cmyk", "-colorspace CMYK", pf24bit},
  };
  for (const Case& C : Cases)
    for (const bool BigEndian : {false, true}) {
      const std::string Name = std::string(C.Name) + (BigEndian ? "-msb" : "-lsb");
      SCOPED_TRACE(Name);
      const auto Base = Tmp / Name;
      const std::string Endian = BigEndian ? "msb" : "lsb", Order = BigEndian ? "-B " : "-L ";
      const std::string Source = "convert -seed 7 -size 97x61 plasma:fractal -blur 0x1 " + C.Make + " -depth 16 ";
      MakeFile(Source + "-compress LZW -define tiff:predictor=2 -define tiff:endian=" + Endian + " " + Base.string() +
               "-im.tif && tiffcp " + Order + "-c lzw:2 " + Base.string() + "-im.tif " + Base.string() +
               "-lzw.tif && tiffcp " + Order + "-c zip:2 " + Base.string() + "-im.tif " + Base.string() + "-zip.tif");
      const int Steps = std::string(C.Name) == "cmyk" ? 2 : 1;
      TRGBAImage First;
      for (const char* Variant : {"-im.tif", "-lzw.tif", "-zip.tif"}) {
        SCOPED_TRACE(Variant);
        auto R = LoadFileOutcome<TTIFFGraphic>(Base.string() + Variant);
        ASSERT_TRUE(R.Picture) << R.Error;
        EXPECT_EQ(R.Picture->PixelFormat(), C.Format);
        const TRGBAImage Ours = ToRGBA(*R.Picture);
        if (First.Pixels.empty()) {
          EXPECT_EQ(CountDifferences(Ours, DecodeWithImageMagick(Base.string() + Variant), Steps), 0);
          First = Ours;
        } else {
          EXPECT_EQ(CountDifferences(Ours, First, Steps == 2 ? 2 : 0), 0);
        }
      }
    }
}
