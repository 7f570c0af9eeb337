// Targa files from other programs (the shared samples, ImageMagick) and files we write,
// compared pixel by pixel with Pillow.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "formats/TargaGraphic.h"
#include "formats/TargaTestFiles.h"
#include "support/ReaderKit.h"
#include "writers/Targa.h"

using namespace kw;
using namespace kwtest;
using Bytes = std::vector<uint8_t>;

TEST(TargaRealFiles, SharedSamples) {
  // "pillow": Pillow's pixels; "pillow~N": within N per sample (5-bit colours: we scale by 8,
  // Pillow by 255/31); "loads": loads without error, Pillow's result differs for the reason
  // given.
  const std::map<std::string, std::string> Expected{
      // Grey with alpha (16 bits) is taken as a 15-bit colour picture, as for any 16-bit file.
      {"200x32_la_bl_raw.tga", "loads"},
      {"200x32_la_bl_rle.tga", "loads"},
      {"200x32_la_tl_raw.tga", "loads"},
      {"200x32_la_tl_rle.tga", "loads"},
      {"la.tga", "loads"},
      // Truncated run-length data is not detected (Pillow refuses it); the rest stays white.
      {"cross_scan_line_truncated.tga", "loads"},
      {"p_16.tga", "pillow~7"},
      // Right-to-left storage (descriptor bit 4) is not looked at: the picture comes out
      // mirrored.
      {"rgb32rle_top_right.tga", "loads"},
      {"rgba16.tga", "pillow~1"},
  };
  std::vector<std::filesystem::path> Files;
  for (const auto& File : TestDataFiles("tga"))
    if (File.extension() == ".tga") Files.push_back(File);
  std::vector<std::filesystem::path> ForPillow;
  for (const auto& File : Files)
    if (!Expected.count(File.filename().string()) || Expected.at(File.filename().string()) != "loads")
      ForPillow.push_back(File);
  const auto Pillow = DecodeAllWithPillow(ForPillow);
  for (const auto& File : Files) {
    const std::string Name = File.filename().string();
    const std::string Want = Expected.count(Name) ? Expected.at(Name) : "pillow";
    auto R = LoadFileOutcome<TTargaGraphic>(File);
    ASSERT_TRUE(R.Picture) << Name << ": " << R.Error;
    if (Want == "loads") continue;
    int Tolerance = Want.size() > 7 ? std::stoi(Want.substr(7)) : 0;
    ExpectSamePicture(Pillow.at(File), *R.Picture, Name, Tolerance, kAlphaIfHeld);
  }
}

TEST(TargaRealFiles, MadeByImageMagickAndByUs) {
  TTempDir Tmp;
  struct Case {
    const char* Name;
    std::string Make;
    TPixelFormat Format;
  };
  const Case Cases[] = {
      {"rgb-rle", "-compress RLE", pf24bit},
      {"rgb-raw", "-compress none", pf24bit},
      {"rgba-rle", "-alpha set -channel A -fx 'i/w' -compress RLE", pf32bit},
      {"palette-rle", "-type Palette -compress RLE", pf8bit},
      {"palette-raw", "-type Palette -compress none", pf8bit},
      {"grey-rle", "-colorspace Gray -compress RLE", pf8bit},
      {"grey-raw", "-colorspace Gray -compress none", pf8bit},
      {"bottom-up", "-flip -orient BottomLeft -compress RLE", pf24bit},
  };
  std::string Script = "set -e";
  std::vector<std::filesystem::path> Files;
  for (const Case& C : Cases) {
    Files.push_back(Tmp / (std::string(C.Name) + ".tga"));
    Script += "; convert rose: " + C.Make + " " + Files.back().string();
  }
  MakeFile(Script);
  // Our own files, written packed: Pillow must read them as we do.
  const size_t Made = Files.size();
  for (size_t i = 0; i < Made; ++i) {
    auto R = LoadFileOutcome<TTargaGraphic>(Files[i]);
    ASSERT_TRUE(R.Picture) << Cases[i].Name << ": " << R.Error;
    TMemoryStream S;
    R.Picture->SaveToStream(S);
    Files.push_back(Tmp / (std::string("ours-") + Cases[i].Name + ".tga"));
    S.SaveToFile(Files.back());
  }
  const auto Pillow = DecodeAllWithPillow(Files);
  for (size_t i = 0; i < Files.size(); ++i) {
    const Case& C = Cases[i % Made];
    auto R = LoadFileOutcome<TTargaGraphic>(Files[i]);
    ASSERT_TRUE(R.Picture) << Files[i] << ": " << R.Error;
    EXPECT_EQ(R.Picture->PixelFormat(), C.Format) << Files[i];
    ExpectSamePicture(Pillow.at(Files[i]), *R.Picture, Files[i].filename().string(), 0, kAlphaIfHeld);
  }
}

TEST(TargaRealFiles, PacketsAcrossRowsAndMapsFromTheirFirstIndex) {
  // Compared with ImageMagick, and with Pillow where it reads the file (the Pillow here refuses
  // run packets that cross a row's end).
  TTempDir Tmp;
  const std::tuple<const char*, Bytes, bool> Made[] = {
      // 3 x 3, 24 bits, top row first: a run of 4 (three in row 1, one in row 2), a raw packet
      // of 3 (two in row 2, one in row 3), a run of 2.
      {"across-rows.tga",
       Tga({.ImageType = 10, .Width = 3, .Height = 3},
           {0x83, 10, 20, 30, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x81, 200, 150, 100}),
       false},
      // The same in 8-bit grey.
      {"across-rows-grey.tga",
       Tga({.ImageType = 11, .Depth = 8, .Width = 3, .Height = 3}, {0x83, 10, 0x02, 50, 90, 130, 0x81, 250}), false},
      // Only a raw packet crosses the row's end.
      {"raw-across-rows.tga", Tga({.ImageType = 11, .Depth = 8, .Width = 2, .Height = 2}, {0x02, 10, 20, 30, 0x00, 40}),
       true},
      // Colour-mapped, the map's two entries at indices 10 and 11; raw and run-length.
      {"map-first-10.tga",
       Tga({.ImageType = 1, .Depth = 8, .Width = 2, .MapType = 1, .First = 10, .MapLength = 2, .EntrySize = 24},
           {255, 0, 0, 0, 128, 255, 10, 11}),
       true},
      {"map-first-10-rle.tga",
       Tga({.ImageType = 9, .Depth = 8, .Width = 3, .Height = 2, .MapType = 1, .First = 10, .MapLength = 2,
            .EntrySize = 24},
           {255, 0, 0, 0, 128, 255, 0x84, 11, 0x00, 10}),
       false},
  };
  std::vector<std::filesystem::path> Files, ForPillow;
  for (const auto& [Name, Data, PillowReads] : Made) {
    Files.push_back(Tmp / Name);
    WriteFileBytes(Files.back(), Data);
    if (PillowReads) ForPillow.push_back(Files.back());
  }
  const auto Pillow = DecodeAllWithPillow(ForPillow);
  for (const auto& File : Files) {
    const std::string Name = File.filename().string();
    auto R = LoadFileOutcome<TTargaGraphic>(File);
    ASSERT_TRUE(R.Picture) << Name << ": " << R.Error;
    // The Targa unit's reader reads them alike.
    TBitmap Unit;
    ASSERT_TRUE(ReadTargaFile(File, Unit)) << Name;
    const TRGBAImage Magick = DecodeWithImageMagick(File);
    ExpectSamePicture(Magick, *R.Picture, Name, 0, kAlphaIfHeld);
    ExpectSamePicture(Magick, Unit, "unit " + Name, 0, kAlphaIfHeld);
    if (std::find(ForPillow.begin(), ForPillow.end(), File) != ForPillow.end()) {
      ASSERT_TRUE(Pillow.count(File)) << Name;
      ExpectSamePicture(Pillow.at(File), *R.Picture, "Pillow " + Name, 0, kAlphaIfHeld);
    }
  }
}
