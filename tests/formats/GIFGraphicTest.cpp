#include <gtest/gtest.h>

#include <vector>

#include "formats/GIFGraphic.h"
#include "picture/Transparency.h"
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

// The same file with a larger screen and the image at (Left, Top); Before is what MakeGif put
// before the image.
Bytes OnScreen(Bytes Gif, int ScreenWidth, int ScreenHeight, int Left, int Top, size_t Before = 0) {
  Gif[6] = uint8_t(ScreenWidth), Gif[7] = uint8_t(ScreenWidth >> 8);
  Gif[8] = uint8_t(ScreenHeight), Gif[9] = uint8_t(ScreenHeight >> 8);
  const size_t Descriptor = 13 + 48 + Before;
  Gif[Descriptor + 1] = uint8_t(Left), Gif[Descriptor + 3] = uint8_t(Top);
  return Gif;
}

// A graphic control extension whose transparent index is Index.
Bytes TransparentIndex(uint8_t Index) { return {0x21, 0xF9, 4, 0x01, 0, 0, Index, 0}; }

// GIF files against Pillow's decode over white, the colour transparent pixels take in targets
// without transparency.
void ExpectSameAsPillowOverWhite(const std::vector<std::filesystem::path>& Files) {
  const auto OverWhite = DecodeAllWithPillow(Files, "over-white");
  for (const auto& File : Files) {
    SCOPED_TRACE(File.string());
    ASSERT_TRUE(OverWhite.count(File)) << "Pillow cannot read it";
    TGIFGraphic G = LoadOk<TGIFGraphic>(ReadFileBytes(File));
    SettleTransparentIndex(G, false);
    ExpectSamePicture(OverWhite.at(File), G, File.filename().string());
  }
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

TEST(GIFGraphic, TheImageStandsAtItsPlaceOnAWhiteScreen) {
  // Screen 4 x 3, a 2 x 1 image at (1, 1). The table has no white, so white is added (16).
  auto G = LoadOk<TGIFGraphic>(OnScreen(MakeGif(2, 1, 0, LiteralLZW({3, 5})), 4, 3, 1, 1));
  ASSERT_EQ(G.PixelFormat(), pf8bit);
  ASSERT_EQ(G.Width(), 4);
  ASSERT_EQ(G.Height(), 3);
  ASSERT_EQ(G.Palette().size(), 17u);
  EXPECT_EQ(G.Palette()[16], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(Bytes(G.ScanLine(0), G.ScanLine(0) + 4), (Bytes{16, 16, 16, 16}));
  EXPECT_EQ(Bytes(G.ScanLine(1), G.ScanLine(1) + 4), (Bytes{16, 3, 5, 16}));
  EXPECT_EQ(Bytes(G.ScanLine(2), G.ScanLine(2) + 4), (Bytes{16, 16, 16, 16}));
  // A screen smaller than the image grows to hold it.
  G = LoadOk<TGIFGraphic>(OnScreen(MakeGif(2, 1, 0, LiteralLZW({3, 5})), 1, 1, 1, 0));
  EXPECT_EQ(G.Width(), 3);
  EXPECT_EQ(G.Height(), 1);
}

TEST(GIFGraphic, TheTransparentIndexIsKeptAndFillsTheScreen) {
  // The transparent index (5) keeps its colour, is the picture's transparent index and fills
  // the screen around the image; targets without transparency show it white.
  const Bytes Control = TransparentIndex(5);
  auto G = LoadOk<TGIFGraphic>(OnScreen(MakeGif(2, 1, 0, LiteralLZW({3, 5}), Control), 3, 1, 0, 0, Control.size()));
  ASSERT_EQ(G.Palette().size(), 16u);
  EXPECT_EQ(G.Palette()[5], (TPaletteEntry{80, 5, 250, 0}));
  EXPECT_EQ(G.Metadata().TransparentIndex, 5);
  EXPECT_EQ(Bytes(G.ScanLine(0), G.ScanLine(0) + 3), (Bytes{3, 5, 5}));
  SettleTransparentIndex(G, false);
  EXPECT_EQ(G.Palette()[5], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(G.Metadata().TransparentIndex, -1);
  // An index past a 2-entry local table gets an entry of its own.
  Bytes Local = MakeGif(1, 1, 0x80, LiteralLZW({1}), TransparentIndex(9));
  Local.insert(Local.begin() + 13 + 48 + TransparentIndex(9).size() + 10, {1, 2, 3, 4, 5, 6});
  auto L = LoadOk<TGIFGraphic>(Local);
  EXPECT_EQ(L.Palette().size(), 10u);
  EXPECT_EQ(L.Metadata().TransparentIndex, 9);
  // Only the control extension before the first image counts, and only with its flag set.
  Bytes NoFlag = TransparentIndex(5);
  NoFlag[3] = 0;
  EXPECT_EQ(LoadOk<TGIFGraphic>(MakeGif(2, 1, 0, LiteralLZW({3, 5}), NoFlag)).Metadata().TransparentIndex, -1);
  // A full table without white: the picture becomes 24-bit, white around the image.
  Bytes Full = MakeGif(1, 1, 0, LiteralLZW({2}));
  Full[10] = 0x87;
  Full.insert(Full.begin() + 13 + 48, 240 * 3, 7);
  auto F = LoadOk<TGIFGraphic>(OnScreen(Full, 2, 1, 1, 0, 240 * 3));
  ASSERT_EQ(F.PixelFormat(), pf24bit);
  EXPECT_EQ(Bytes(F.ScanLine(0), F.ScanLine(0) + 6), (Bytes{255, 255, 255, 253, 2, 32}));
}

TEST(GIFGraphic, ScreenOfImageMagickMatchesPillowOverWhite) {
  // A 5 x 4 image at (3, 2) on a 12 x 9 screen, one pixel transparent.
  TTempDir Tmp;
  const auto File = Tmp / "screen.gif";
  MakeFile("convert -size 5x4 xc:red -fill blue -draw 'point 1,1' -fill lime -draw 'point 3,2' -transparent blue "
           "-repage 12x9+3+2 " + ShellQuote(File.string()));
  ExpectSameAsPillowOverWhite({File});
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
  // Three codes yield at most six pixels: refused before a million are allocated.
  EXPECT_EQ(LoadError<TGIFGraphic>(MakeGif(1000, 1000, 0, LiteralLZW({1}))), "GIF: image data too short for the picture.");
  // A screen beyond 16 MB must be one the data could fill too; a smaller one stays white.
  EXPECT_EQ(LoadError<TGIFGraphic>(OnScreen(MakeGif(1, 1, 0, LiteralLZW({1})), 8000, 4000, 0, 0)),
            "GIF: image data too short for the picture.");
  EXPECT_EQ(LoadOk<TGIFGraphic>(OnScreen(MakeGif(1, 1, 0, LiteralLZW({1})), 3000, 2000, 0, 0)).Width(), 3000);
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
  ExpectSameAsPillowOverWhite(Files);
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
  ExpectSameAsPillowOverWhite({Tmp / "plain.gif", Tmp / "interlaced.gif", Tmp / "noise.gif", Tmp / "giflib.gif"});
}
