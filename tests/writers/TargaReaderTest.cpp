// The Targa unit's reader: every image type and depth it takes, row order and mirroring, the
// headers it refuses, files cut short, and real files compared with Pillow.
#include <gtest/gtest.h>

#include "formats/TargaTestFiles.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/PillowBatch.h"
#include "support/TestSupport.h"
#include "writers/TGAImage.h"
#include "writers/Targa.h"

using namespace kw;
using Bytes = std::vector<uint8_t>;

namespace {

using kwtest::Tga;
using THeader = kwtest::TTgaHeader;

bool Read(const Bytes& File, TBitmap& B, std::string* Error = nullptr) {
  TMemoryStream S(File);
  return ReadTargaStream(S, B, Error);
}

// The bitmap's pixels as R, G, B triples, rows from the top.
Bytes RGB(const TBitmap& B) {
  auto Img = kwtest::ToRGBA(B);
  Bytes Out;
  for (size_t i = 0; i < Img.Pixels.size(); i += 4) Out.insert(Out.end(), &Img.Pixels[i], &Img.Pixels[i] + 3);
  return Out;
}

// Black (B) and white (W) pixels as R, G, B triples.
Bytes Mono(const std::string& Pixels) {
  Bytes Out;
  for (char c : Pixels) Out.insert(Out.end(), 3, c == 'W' ? 255 : 0);
  return Out;
}

}  // namespace

TEST(TargaReader, ReadsEveryTypeAndDepth) {
  struct Case {
    const char* Name;
    THeader H;
    Bytes Body;
    TPixelFormat Format;
    Bytes Pixels;  // R, G, B per pixel, top row first
  } Cases[] = {
      {"mapped, 24-bit entries kept exact",
       {.ImageType = 1, .Depth = 8, .Width = 2, .MapType = 1, .MapLength = 2, .EntrySize = 24, .ID = "iii"},
       {128, 127, 3, 255, 0, 1, /*rows*/ 1, 0},
       pf8bit,
       {1, 0, 255, 3, 127, 128}},
      {"mapped, 16-bit entries",
       {.ImageType = 1, .Depth = 8, .Width = 2, .MapType = 1, .MapLength = 2, .EntrySize = 16},
       {0x1F, 0x7C, 0xE0, 0x03, /*rows*/ 0, 1},
       pf8bit,
       {248, 0, 248, 0, 248, 0}},
      {"map entries past 255 are passed over",
       {.ImageType = 1, .Depth = 8, .Width = 2, .MapType = 1, .First = 254, .MapLength = 4, .EntrySize = 24},
       {1, 2, 3, 4, 5, 6, 7, 7, 7, 8, 8, 8, /*rows*/ 254, 255},
       pf8bit,
       {3, 2, 1, 6, 5, 4}},
      {"truecolour 24, bottom row first",
       {.ImageType = 2, .Depth = 24, .Descriptor = 0, .Width = 1, .Height = 2},
       {1, 2, 3, 4, 5, 6},
       pf24bit,
       {6, 5, 4, 3, 2, 1}},
      {"truecolour 32 drops alpha",
       {.ImageType = 2, .Depth = 32, .Width = 2},
       {1, 2, 3, 99, 4, 5, 6, 0},
       pf24bit,
       {3, 2, 1, 6, 5, 4}},
      {"truecolour 16",
       {.ImageType = 2, .Depth = 16, .Width = 3},
       {0x1F, 0x00, 0xE0, 0x03, 0x00, 0xFC},
       pf24bit,
       {0, 0, 248, 0, 248, 0, 248, 0, 0}},
      {"grey 8", {.ImageType = 3, .Depth = 8, .Width = 3}, {0, 127, 255}, pf8bit, {0, 0, 0, 127, 127, 127, 255, 255, 255}},
      {"grey and alpha 16", {.ImageType = 3, .Depth = 16, .Width = 2}, {9, 0, 200, 255}, pf24bit, {9, 9, 9, 200, 200, 200}},
      {"1-bit rows of (width + 7) / 8 bytes",
       {.ImageType = 3, .Depth = 1, .Width = 10, .Height = 2},
       {0xA5, 0xC0, 0x00, 0x40},
       pf1bit,
       Mono("WBWBBWBWWW"
            "BBBBBBBBBW")},
      {"run-length: 0x83 and one value give 4 pixels",
       {.ImageType = 11, .Depth = 8, .Width = 4},
       {0x83, 77},
       pf8bit,
       {77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77}},
      {"run-length: literal packets, and packets run on across the row end",
       {.ImageType = 10, .Depth = 24, .Width = 3, .Height = 2},
       {0x01, 1, 2, 3, 4, 5, 6, 0x81, 7, 8, 9, 0x02, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       pf24bit,
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 9, 8, 7, 12, 11, 10, 15, 14, 13}},
      {"run-length mapped",
       {.ImageType = 9, .Depth = 8, .Width = 3, .MapType = 1, .MapLength = 1, .EntrySize = 24},
       {10, 20, 30, 0x82, 0},
       pf8bit,
       {30, 20, 10, 30, 20, 10, 30, 20, 10}},
      {"mirrored 24", {.ImageType = 2, .Depth = 24, .Descriptor = 0x30, .Width = 2}, {1, 2, 3, 4, 5, 6}, pf24bit, {6, 5, 4, 3, 2, 1}},
      {"mirrored 8, bottom row first",
       {.ImageType = 3, .Depth = 8, .Descriptor = 0x10, .Width = 3, .Height = 2},
       {1, 2, 3, 4, 5, 6},
       pf8bit,
       {6, 6, 6, 5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1}},
      {"mirrored 1", {.ImageType = 3, .Depth = 1, .Descriptor = 0x30, .Width = 3}, {0xC0}, pf1bit, Mono("BWW")},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap B;
    ASSERT_TRUE(Read(Tga(C.H, C.Body), B));
    EXPECT_EQ(B.Width(), C.H.Width);
    EXPECT_EQ(B.Height(), C.H.Height);
    EXPECT_EQ(B.PixelFormat(), C.Format);
    EXPECT_EQ(RGB(B), C.Pixels);
  }
  // Rows without columns: a picture without pixels is refused, not converted to an empty file.
  TBitmap Empty;
  EXPECT_THROW(Read(Tga({.ImageType = 11, .Depth = 8, .Width = 0, .Height = 2}, {}), Empty), EInvalidGraphic);
}

TEST(TargaReader, RefusesWhatItCannotRead) {
  struct Case {
    const char* Name;
    THeader H;
  } Cases[] = {
      {"image type 0", {.ImageType = 0}},
      {"image type 4", {.ImageType = 4}},
      {"image type 32", {.ImageType = 32}},
      {"depth 12", {.Depth = 12}},
      {"depth 15", {.Depth = 15}},
      {"4-bit image", {.ImageType = 1, .Depth = 4, .MapType = 1, .MapLength = 16, .EntrySize = 24}},
      {"colour map of 15-bit entries", {.ImageType = 1, .Depth = 8, .MapType = 1, .MapLength = 2, .EntrySize = 15}},
      {"colour map of 32-bit entries", {.ImageType = 1, .Depth = 8, .MapType = 1, .MapLength = 2, .EntrySize = 32}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(50, 40);
    std::string Error;
    EXPECT_FALSE(Read(Tga(C.H, Bytes(200, 0)), B, &Error));
    EXPECT_EQ(Error, "Invalid TGA file!");
    EXPECT_EQ(B.Width(), 1);
    EXPECT_EQ(B.Height(), 1);
  }
}

TEST(TargaReader, FilesCutShortRaiseTheReadError) {
  const Bytes Files[] = {
      Tga({.ImageType = 1, .Depth = 8, .Width = 3, .Height = 2, .MapType = 1, .MapLength = 2, .EntrySize = 24,
           .ID = "ii"},
          {1, 2, 3, 4, 5, 6, 0, 1, 0, 1, 0, 1}),
      Tga({.ImageType = 10, .Depth = 24, .Width = 3, .Height = 2}, {0x82, 1, 2, 3, 0x00, 4, 5, 6, 0x81, 7, 8, 9}),
  };
  for (const Bytes& F : Files) {
    TBitmap B;
    ASSERT_TRUE(Read(F, B));
    for (size_t n = 0; n < F.size(); ++n) EXPECT_THROW(Read(Bytes(F.begin(), F.begin() + long(n)), B), EReadError) << n;
  }
  // A header that promises a big picture in a tiny file is refused before anything is allocated,
  // but one packet may cover many rows.
  TBitmap B;
  ASSERT_TRUE(Read(Tga({.ImageType = 11, .Depth = 8, .Width = 1, .Height = 128}, {0xFF, 7}), B));
  EXPECT_EQ(B.Height(), 128);
  EXPECT_EQ(B.ScanLine(127)[0], 7);
  EXPECT_THROW(Read(Tga({.ImageType = 3, .Depth = 8, .Width = 30000, .Height = 30000}, {1, 2, 3}), B), EReadError);
  EXPECT_THROW(Read(Tga({.ImageType = 11, .Depth = 32, .Width = 65535, .Height = 65535}, {0xFF, 1, 2, 3, 4}), B),
               kw::Exception);
}

TEST(TargaReader, RealFilesMatchPillow) {
  std::vector<std::filesystem::path> Files;
  for (const auto& Path : kwtest::TestDataFiles("tga"))
    if (Path.extension() == ".tga" && Path.filename() != "cross_scan_line_truncated.tga") Files.push_back(Path);
  const auto Decoded = kwtest::DecodeAllWithPillow(Files);
  for (const auto& Path : Files) {
    const std::string Name = Path.filename().string();
    SCOPED_TRACE(Name);
    TBitmap B;
    ASSERT_TRUE(ReadTargaFile(Path, B));
    ASSERT_TRUE(Decoded.count(Path));
    // 5-bit samples are widened by 8 here and by bit replication in Pillow.
    const int Tolerance = Name == "rgba16.tga" || Name == "p_16.tga" ? 7 : 0;
    EXPECT_EQ(kwtest::CountDifferences(kwtest::ToRGBA(B), Decoded.at(Path), Tolerance), 0);
  }
  // Packets run across rows in cross_scan_line.tga; its truncated copy ends early.
  TBitmap B;
  EXPECT_THROW(ReadTargaFile(kwtest::TestData("tga/cross_scan_line_truncated.tga"), B), EReadError);
}

TEST(TargaReader, LoadFromFileIgnoresARefusedHeader) {
  kwtest::TTempDir Dir;
  kwtest::WriteFileBytes(Dir / "bad.tga", Tga({.ImageType = 4}, Bytes(10, 0)));
  TTGAImage Img;
  Img.LoadFromFile(Dir / "bad.tga");
  EXPECT_EQ(Img.Width(), 1);
  EXPECT_EQ(Img.Height(), 1);
  EXPECT_THROW(Img.LoadFromFile(Dir / "missing.tga"), EInOutError);
}
