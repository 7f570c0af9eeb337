#include <gtest/gtest.h>

#include <vector>

#include "formats/GIFGraphic.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;
using Bytes = std::vector<uint8_t>;

namespace {

void Append(Bytes& B, std::initializer_list<uint8_t> L) { B.insert(B.end(), L); }
void Le16(Bytes& B, int V) { Append(B, {uint8_t(V), uint8_t(V >> 8)}); }

// LZW data of minimum code size 4 for up to 14 pixels of values below 16: a clear code, one
// literal code per pixel and the end code, all 5 bits wide (fewer than 14 entries are added,
// so the width stays). Packed least significant bit first.
Bytes LiteralLZW(const Bytes& Pixels) {
  Bytes Out;
  uint32_t Acc = 0;
  int Bits = 0;
  auto Put = [&](uint32_t Code) {
    Acc |= Code << Bits;
    for (Bits += 5; Bits >= 8; Bits -= 8, Acc >>= 8) Out.push_back(uint8_t(Acc));
  };
  Put(16);
  for (uint8_t P : Pixels) Put(P);
  Put(17);
  if (Bits) Out.push_back(uint8_t(Acc));
  return Out;
}

// A GIF with a 16-entry global table (entry i = 16i, i, 255 - i), optional extension bytes
// before the image, and one image whose LZW data is given.
Bytes MakeGif(int Width, int Height, uint8_t ImageFlags, const Bytes& Lzw, const Bytes& Before = {},
              int ScreenWidth = 0, const char* Signature = "GIF89a") {
  Bytes B(Signature, Signature + 6);
  Le16(B, ScreenWidth ? ScreenWidth : Width);
  Le16(B, Height);
  Append(B, {0x83, 0, 0});  // global table of 2 shl 3 = 16 entries
  for (int i = 0; i < 16; ++i) Append(B, {uint8_t(16 * i), uint8_t(i), uint8_t(255 - i)});
  B.insert(B.end(), Before.begin(), Before.end());
  Append(B, {0x2C, 0, 0, 0, 0});
  Le16(B, Width);
  Le16(B, Height);
  B.push_back(ImageFlags);
  B.push_back(4);  // minimum code size
  for (size_t i = 0; i < Lzw.size(); i += 255) {
    const size_t N = std::min<size_t>(255, Lzw.size() - i);
    B.push_back(uint8_t(N));
    B.insert(B.end(), Lzw.begin() + i, Lzw.begin() + i + N);
  }
  Append(B, {0, 0x3B});
  return B;
}

Bytes Column(const TBitmap& Bmp) {
  Bytes C;
  for (int y = 0; y < Bmp.Height(); ++y) C.push_back(Bmp.ScanLine(y)[0]);
  return C;
}

}  // namespace

TEST(GIFGraphic, ReadsIndicesAndTheGlobalPalette) {
  auto G = LoadOk<TGIFGraphic>(MakeGif(3, 2, 0, LiteralLZW({1, 2, 3, 4, 5, 15})));
  EXPECT_EQ(G.PixelFormat(), pf8bit);
  ASSERT_EQ(G.Width(), 3);
  ASSERT_EQ(G.Height(), 2);
  EXPECT_EQ(Bytes(G.ScanLine(0), G.ScanLine(0) + 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(Bytes(G.ScanLine(1), G.ScanLine(1) + 3), (Bytes{4, 5, 15}));
  ASSERT_EQ(G.Palette().size(), 16u);
  EXPECT_EQ(G.Palette()[15], (TPaletteEntry{240, 15, 240, 0}));
}

TEST(GIFGraphic, InterlacedRowsFillInPassOrder) {
  // Stored rows 0..9 land in the rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  auto G = LoadOk<TGIFGraphic>(MakeGif(1, 10, 0x40, LiteralLZW({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})));
  EXPECT_EQ(Column(G), (Bytes{0, 5, 3, 6, 2, 7, 4, 8, 1, 9}));
}

TEST(GIFGraphic, BlockScanSkipsExtensionsAndStrayBytes) {
  // A graphic control extension whose delay and transparent index are "," and 0, a comment
  // extension, and a stray byte before the image.
  const Bytes Before = {0x21, 0xF9, 4, 0x01, 0x2C, 0x00, 0x2C, 0, 0x21, 0xFE, 3, 'a', ',', 'b', 0, 0x07};
  auto G = LoadOk<TGIFGraphic>(MakeGif(2, 1, 0, LiteralLZW({9, 10}), Before));
  EXPECT_EQ(Bytes(G.ScanLine(0), G.ScanLine(0) + 2), (Bytes{9, 10}));
}

TEST(GIFGraphic, HeaderVariants) {
  // Lower-case signature accepted.
  EXPECT_EQ(LoadOk<TGIFGraphic>(MakeGif(1, 1, 0, LiteralLZW({3}), {}, 0, "gif87a")).Width(), 1);
  // An image width of 0 takes the screen width.
  EXPECT_EQ(LoadOk<TGIFGraphic>(MakeGif(0, 1, 0, LiteralLZW({3, 3, 3}), {}, 3)).Width(), 3);
  // A trailer before any image: an empty 8-bit picture with the global palette.
  Bytes OnlyTrailer = MakeGif(1, 1, 0, {});
  OnlyTrailer.resize(13 + 48);
  OnlyTrailer.push_back(0x3B);
  auto Empty = LoadOk<TGIFGraphic>(OnlyTrailer);
  EXPECT_EQ(Empty.Width(), 0);
  EXPECT_EQ(Empty.PixelFormat(), pf8bit);
  EXPECT_EQ(Empty.Palette().size(), 16u);
}

TEST(GIFGraphic, LocalTableReplacesTheGlobalOne) {
  Bytes Gif = MakeGif(1, 1, 0x80, LiteralLZW({1}));
  // Insert a 2-entry local table right after the image descriptor.
  const size_t AfterDescriptor = 13 + 48 + 10;
  Gif.insert(Gif.begin() + AfterDescriptor, {1, 2, 3, 4, 5, 6});
  auto G = LoadOk<TGIFGraphic>(Gif);
  ASSERT_EQ(G.Palette().size(), 2u);
  EXPECT_EQ(G.Palette()[1], (TPaletteEntry{4, 5, 6, 0}));
}

TEST(GIFGraphic, ShortDataLeavesIndexZero) {
  Bytes Lzw = LiteralLZW({7, 7, 7});
  Lzw.resize(2);  // the clear code and two pixels (15 of the 16 bits)
  auto G = LoadOk<TGIFGraphic>(MakeGif(3, 2, 0, Lzw));
  EXPECT_EQ(Bytes(G.ScanLine(0), G.ScanLine(0) + 3), (Bytes{7, 7, 0}));
  EXPECT_EQ(Bytes(G.ScanLine(1), G.ScanLine(1) + 3), (Bytes{0, 0, 0}));
}

TEST(GIFGraphic, RefusesWhatItCannotRead) {
  EXPECT_EQ(LoadError<TGIFGraphic>(MakeGif(1, 1, 0, LiteralLZW({1}), {}, 0, "GIX89a")), "Not a valid GIF file.");
  Bytes Gif = MakeGif(1, 1, 0, LiteralLZW({1}));
  EXPECT_EQ(LoadError<TGIFGraphic>(Bytes(Gif.begin(), Gif.begin() + 40)), "Stream read error");  // global table
  EXPECT_EQ(LoadError<TGIFGraphic>(Bytes(Gif.begin(), Gif.begin() + 61)), "Stream read error");  // no image
  Gif[13 + 48 + 10] = 12;                                                                        // minimum code size
  EXPECT_EQ(LoadError<TGIFGraphic>(Gif), "GIF LZW: initial code size 12 is larger than 11.");
  Gif[13 + 48 + 10] = 4;
  Gif[13 + 48 + 12] = 0x1F;  // a code above the next free one
  EXPECT_EQ(LoadError<TGIFGraphic>(Gif), "GIF LZW: invalid opcode.");
}

TEST(GIFGraphic, DamagedFilesFailCleanly) {
  ExpectDamageRefusedCleanly<TGIFGraphic>(MakeGif(3, 5, 0x40, LiteralLZW({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})),
                                          {.PatchStride = 1});
  ExpectDamageRefusedCleanly<TGIFGraphic>(ReadFileBytes(TestData("gif/hopper.gif")), {.Step = 211, .PatchStride = 211});
}

TEST(GIFGraphic, SharedSamplesMatchPillow) {
  std::vector<std::filesystem::path> Files;
  for (const auto& File : TestDataFiles("gif")) {
    if (File.filename() == "decompression_bomb.gif") {
      // Its minimum code size is 143.
      EXPECT_EQ(LoadError<TGIFGraphic>(ReadFileBytes(File)), "GIF LZW: initial code size 143 is larger than 11.");
      continue;
    }
    Files.push_back(File);
  }
  ExpectSameAsPillow<TGIFGraphic>(Files);
}

TEST(GIFGraphic, FilesOfImageMagickAndGiflibMatchPillow) {
  TTempDir Tmp;
  const auto Q = [&](const char* Name) { return ShellQuote((Tmp / Name).string()); };
  // ImageMagick: a photo plain and interlaced, and noise, which keeps the code table full and
  // forces clear codes at 12 bits. giflib: the interlaced photo encoded again by its encoder.
  const std::string Commands =
      "convert " + ShellQuote(TestData("pnm/hopper.ppm").string()) + " -write " + Q("plain.gif") +
      " -interlace GIF -write " + Q("interlaced.gif") +
      " +delete -size 200x150 xc: +noise Random -colors 256 -interlace none " + Q("noise.gif") +
      " && giftool -i on < " + Q("plain.gif") + " > " + Q("marked.gif") + " && gifbuild -d " + Q("marked.gif") + " > " +
      Q("dump.txt") + " && gifbuild " + Q("dump.txt") + " > " + Q("giflib.gif") + " && giftext " + Q("interlaced.gif") +
      " | grep -q 'Image is Interlaced'" + " && giftext " + Q("giflib.gif") + " | grep -q 'Image is Interlaced'";
  ASSERT_EQ(RunCommand("(" + Commands + ")"), 0) << Commands;
  ExpectSameAsPillow<TGIFGraphic>(
      std::vector{Tmp / "plain.gif", Tmp / "interlaced.gif", Tmp / "noise.gif", Tmp / "giflib.gif"});
}
