// Windows-bitmap reading and writing: the sample suite against independent decoders, small
// hand-made files for the run-length codes and bit fields, header patches that must fail with a
// clear message, truncated files, and round trips for every pixel format.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/ReaderKit.h"

using namespace kw;
using kwtest::TRGBAImage;

namespace {

using kwtest::le::Put16;
using kwtest::le::Put32;

TBitmap Load(const std::vector<uint8_t>& Bytes) { return kwtest::LoadOrThrow<TBitmap>(Bytes); }

std::vector<uint8_t> Save(TBitmap& B) {
  TMemoryStream S;
  B.SaveToStream(S);
  return S.Data();
}

// A file header and a 40-byte info header for a W x H picture; Extra bytes (masks, palette,
// pixels) follow and the data offset points right after Extra's first DataAt bytes.
std::vector<uint8_t> MakeBmp(int32_t W, int32_t H, int Bits, uint32_t Compression, uint32_t ClrUsed,
                             const std::vector<uint8_t>& Extra, size_t DataAt) {
  std::vector<uint8_t> B(54, 0);
  B[0] = 'B', B[1] = 'M';
  Put32(B, 2, uint32_t(54 + Extra.size()));
  Put32(B, 10, uint32_t(54 + DataAt));
  Put32(B, 14, 40);
  Put32(B, 18, uint32_t(W));
  Put32(B, 22, uint32_t(H));
  Put16(B, 26, 1);
  Put16(B, 28, uint32_t(Bits));
  Put32(B, 30, Compression);
  Put32(B, 46, ClrUsed);
  B.insert(B.end(), Extra.begin(), Extra.end());
  return B;
}

// Palette of N entries: entry i = (red i*10, green 100+i, blue 200-i).
std::vector<uint8_t> PaletteBytes(int N) {
  std::vector<uint8_t> P;
  for (int i = 0; i < N; ++i) P.insert(P.end(), {uint8_t(200 - i), uint8_t(100 + i), uint8_t(i * 10), 0});
  return P;
}

// The row of palette indices of an indexed bitmap.
std::vector<int> Indices(const TBitmap& B, int Row) {
  std::vector<int> R;
  const uint8_t* S = B.ScanLine(Row);
  int Bits = B.BitsPerPixel();
  for (int x = 0; x < B.Width(); ++x) {
    if (Bits == 8) R.push_back(S[x]);
    else if (Bits == 4) R.push_back((S[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    else R.push_back((S[x >> 3] >> (7 - (x & 7))) & 1);
  }
  return R;
}

enum class TRef { Pillow, Magick, None, Fails };

struct TSampleCase {
  const char* File;
  TRef Ref;
  std::optional<TPixelFormat> Format;  // expected pixel format of a loaded file
  int Tolerance = 0;
  const char* SameAs = nullptr;  // the reference decodes this file, which holds the same picture
};

// Every file of the sample suite: good files (g) and questionable ones (q) compared with an
// independent decoder where one reads them; bad files (b) must load or fail cleanly.
const TSampleCase kSamples[] = {
    {"g/pal1.bmp", TRef::Pillow, pf1bit},
    {"g/pal1bg.bmp", TRef::Pillow, pf1bit},
    {"g/pal1wb.bmp", TRef::Pillow, pf1bit},
    {"g/pal4.bmp", TRef::Pillow, pf4bit},
    {"g/pal4rle.bmp", TRef::Pillow, pf4bit, 0, "g/pal4.bmp"},  // Pillow misreads odd absolute runs
    {"g/pal8-0.bmp", TRef::Pillow, pf8bit},
    {"g/pal8.bmp", TRef::Pillow, pf8bit},
    {"g/pal8nonsquare.bmp", TRef::Pillow, pf8bit},
    {"g/pal8os2.bmp", TRef::Pillow, pf8bit},
    {"g/pal8rle.bmp", TRef::Pillow, pf8bit},
    {"g/pal8topdown.bmp", TRef::Pillow, pf8bit},
    {"g/pal8v4.bmp", TRef::Pillow, pf8bit},
    {"g/pal8v5.bmp", TRef::Pillow, pf8bit},
    {"g/pal8w124.bmp", TRef::Pillow, pf8bit},
    {"g/pal8w125.bmp", TRef::Pillow, pf8bit},
    {"g/pal8w126.bmp", TRef::Pillow, pf8bit},
    {"g/rgb16-565.bmp", TRef::Pillow, pf16bit, 1},
    {"g/rgb16-565pal.bmp", TRef::Pillow, pf16bit, 1},
    {"g/rgb16.bmp", TRef::Pillow, pf15bit, 1},
    {"g/rgb24.bmp", TRef::Pillow, pf24bit},
    {"g/rgb24pal.bmp", TRef::Pillow, pf24bit},
    {"g/rgb32.bmp", TRef::Pillow, pf32bit},
    {"g/rgb32bf.bmp", TRef::Pillow, pf24bit, 0, "g/rgb24.bmp"},
    {"q/pal1p1.bmp", TRef::Pillow, pf1bit},
    {"q/pal2.bmp", TRef::None, pf4bit},
    {"q/pal4rletrns.bmp", TRef::Magick, pf4bit},
    {"q/pal8offs.bmp", TRef::Pillow, pf8bit},
    {"q/pal8os2sp.bmp", TRef::Pillow, pf8bit},
    {"q/pal8os2v2-16.bmp", TRef::Magick, pf8bit},
    {"q/pal8os2v2.bmp", TRef::Pillow, pf8bit},
    {"q/pal8oversizepal.bmp", TRef::Pillow, pf8bit, 0, "g/pal8.bmp"},
    {"q/pal8rletrns.bmp", TRef::Magick, pf8bit},
    {"q/rgb16-231.bmp", TRef::None, pf24bit},  // narrow fields: see BitFields
    {"q/rgb24jpeg.bmp", TRef::Fails, std::nullopt},
    {"q/rgb24largepal.bmp", TRef::Pillow, pf24bit},
    {"q/rgb24lprof.bmp", TRef::Pillow, pf24bit},
    {"q/rgb24png.bmp", TRef::Fails, std::nullopt},
    {"q/rgb24prof.bmp", TRef::Pillow, pf24bit},
    {"q/rgb32-111110.bmp", TRef::Magick, pf24bit, 1},
    {"q/rgb32bf-xbgr.bmp", TRef::Pillow, pf24bit},
    {"q/rgb32fakealpha.bmp", TRef::Pillow, pf32bit},
    {"q/rgb32h52.bmp", TRef::Magick, pf24bit},
    {"q/rgba16-4444.bmp", TRef::None, pf32bit},
    {"q/rgba32.bmp", TRef::Magick, pf32bit},
    {"q/rgba32abf.bmp", TRef::Magick, pf32bit, 0, "q/rgba32.bmp"},
    {"q/rgba32h56.bmp", TRef::Magick, pf32bit},
};

std::filesystem::path SamplePath(const char* Rel) { return kwtest::TestData(std::string("bmp/") + Rel); }

// Pillow's pictures of every reference file, decoded once for all cases.
const TRGBAImage& PillowReference(const std::filesystem::path& File) {
  static const auto All = [] {
    std::vector<std::filesystem::path> Files;
    for (const auto& C : kSamples)
      if (C.Ref == TRef::Pillow) Files.push_back(SamplePath(C.SameAs ? C.SameAs : C.File));
    Files.push_back(SamplePath("g/pal1.bmp"));
    return kwtest::DecodeAllWithPillow(Files);
  }();
  auto It = All.find(File);
  if (It == All.end()) throw std::runtime_error("Pillow cannot read " + File.string());
  return It->second;
}

class SampleFiles : public ::testing::TestWithParam<TSampleCase> {};

TEST_P(SampleFiles, GiveTheReferencePixels) {
  const TSampleCase& C = GetParam();
  auto Path = SamplePath(C.File);
  TBitmap B;
  if (C.Ref == TRef::Fails) {
    EXPECT_THROW(B.LoadFromFile(Path), EInvalidGraphic);
    return;
  }
  ASSERT_NO_THROW(B.LoadFromFile(Path));
  if (C.Format) {
    EXPECT_EQ(B.PixelFormat(), *C.Format);
  }
  if (C.Ref == TRef::None) return;
  auto RefPath = C.SameAs ? SamplePath(C.SameAs) : Path;
  TRGBAImage Ref = C.Ref == TRef::Pillow ? PillowReference(RefPath) : kwtest::DecodeWithImageMagick(RefPath);
  // Alpha too, where the file has it.
  const bool Alpha = B.PixelFormat() == pf32bit && C.Ref == TRef::Magick;
  kwtest::ExpectSamePicture(Ref, B, C.File, C.Tolerance, Alpha ? C.Tolerance : kwtest::kIgnoreAlpha);
}

INSTANTIATE_TEST_SUITE_P(Bmp, SampleFiles, ::testing::ValuesIn(kSamples), [](const auto& Info) {
  std::string N = Info.param.File;
  for (char& c : N)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return N;
});

TEST(SampleFiles, EveryFileOfTheSuiteIsInTheTable) {
  size_t N = 0;
  for (const char* Dir : {"bmp/g", "bmp/q"}) N += kwtest::TestDataFiles(Dir).size();
  EXPECT_EQ(N, std::size(kSamples));
}

// Broken files: a clear exception or a sensible picture, never a crash.
TEST(BadFiles, LoadOrFailCleanly) {
  for (const auto& Path : kwtest::TestDataFiles("bmp/b")) {
    SCOPED_TRACE(Path.filename().string());
    TBitmap B;
    try {
      B.LoadFromFile(Path);
      EXPECT_GT(B.Width(), 0);
      EXPECT_GT(B.Height(), 0);
    } catch (const Exception& E) {
      EXPECT_FALSE(E.Message().empty());
    }
  }
  TBitmap B;
  EXPECT_THROW(B.LoadFromFile(kwtest::TestData("bmp/b/reallybig.bmp")), EInvalidGraphic);
  EXPECT_THROW(B.LoadFromFile(kwtest::TestData("bmp/b/shortfile.bmp")), EReadError);
  EXPECT_THROW(B.LoadFromFile(kwtest::TestData("bmp/b/badbitcount.bmp")), EInvalidGraphic);
  // Wrong file size, planes, resolution and image-size fields do not matter.
  for (const char* Name : {"badfilesize.bmp", "badplanes.bmp", "baddens1.bmp", "badbitssize.bmp"}) {
    SCOPED_TRACE(Name);
    auto Path = kwtest::TestData(std::string("bmp/b/") + Name);
    ASSERT_NO_THROW(B.LoadFromFile(Path));
    EXPECT_EQ(kwtest::CountDifferences(kwtest::ToRGBA(B), PillowReference(SamplePath("g/pal1.bmp"))), 0);
  }
}

TEST(TruncatedFiles, EveryPrefixLoadsOrThrows) {
  for (const char* Name : {"g/pal4rle.bmp", "g/pal8os2.bmp", "g/rgb16-565.bmp", "g/pal8v5.bmp", "q/rgba32abf.bmp"}) {
    SCOPED_TRACE(Name);
    auto Bytes = kwtest::ReadFileBytes(kwtest::TestData(std::string("bmp/") + Name));
    bool RunLength = Bytes[30] == 1 || Bytes[30] == 2;  // every prefix of the runs, too
    kwtest::ExpectDamageRefusedCleanly<TBitmap>(Bytes, {.DenseUpTo = RunLength ? Bytes.size() : 1300});
  }
}

TEST(MutatedFiles, LoadOrThrow) {
  unsigned Seed = 1;
  for (const char* Dir : {"bmp/g", "bmp/q"})
    for (const auto& Path : kwtest::TestDataFiles(Dir)) {
      SCOPED_TRACE(Path.filename().string());
      auto Bytes = kwtest::ReadFileBytes(Path);
      // Run-length files keep their size: a few codes may legally describe a huge empty picture.
      bool RunLength = Bytes[14] == 40 && (Bytes[30] == 1 || Bytes[30] == 2);
      kwtest::ExpectDamageRefusedCleanly<TBitmap>(
          Bytes, {.Prefixes = false, .Mutations = 40, .Seed = Seed++, .From = RunLength ? 26u : 0u});
    }
}

TEST(RunLength, Rle8CodesAndUnpaintedPixels) {
  // 6 x 3, bottom row first in the file.
  std::vector<uint8_t> Data = {
      3, 5,           // bottom row: three pixels of index 5
      0, 3, 1, 2, 3, 0,  // absolute run of 3 pixels (1, 2, 3) padded to a word
      0, 0,           // end of line
      0, 2, 2, 1,     // delta: 2 right, 1 up -> top row, x 2
      2, 7,           // two pixels of 7
      0, 1,           // end of bitmap
      9, 9,           // ignored
  };
  auto Extra = PaletteBytes(8);
  Extra.insert(Extra.end(), Data.begin(), Data.end());
  TBitmap B = Load(MakeBmp(6, 3, 8, 1, 8, Extra, 32));
  ASSERT_EQ(B.PixelFormat(), pf8bit);
  EXPECT_EQ(Indices(B, 2), (std::vector<int>{5, 5, 5, 1, 2, 3}));
  EXPECT_EQ(Indices(B, 1), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Indices(B, 0), (std::vector<int>{0, 0, 7, 7, 0, 0}));
  EXPECT_EQ(B.Palette().size(), 8u);
  EXPECT_EQ(B.Palette()[7], (TPaletteEntry{70, 107, 193, 0}));
}

TEST(RunLength, Rle4NibblesRunsPastTheRowAndMissingEnd) {
  std::vector<uint8_t> Data = {
      5, 0x12,          // 1 2 1 2 1
      0, 3, 0x34, 0x50,  // absolute 3 4 5, two bytes
      0, 0,             //
      9, 0xAB,          // a run longer than the row: clipped
      0, 0,             //
      0, 5, 0xCD, 0xEF, 0x10, 0,  // absolute 5 nibbles in 3 bytes, padded to 4
      // no end of bitmap: the data simply ends
  };
  auto Extra = PaletteBytes(16);
  Extra.insert(Extra.end(), Data.begin(), Data.end());
  TBitmap B = Load(MakeBmp(7, 4, 4, 2, 0, Extra, 64));
  ASSERT_EQ(B.PixelFormat(), pf4bit);
  EXPECT_EQ(Indices(B, 3), (std::vector<int>{1, 2, 1, 2, 1, 3, 4}));
  EXPECT_EQ(Indices(B, 2), (std::vector<int>{10, 11, 10, 11, 10, 11, 10}));
  EXPECT_EQ(Indices(B, 1), (std::vector<int>{12, 13, 14, 15, 1, 0, 0}));
  EXPECT_EQ(Indices(B, 0), (std::vector<int>(7, 0)));
}

TEST(RunLength, FewCodesCoverALargePicture) {
  // 3000 x 2000 pixels in 8 bytes of RLE4: a delta one pixel right, a run of five alternating
  // nibbles from that odd column, and the end of the bitmap. Everything else is index 0.
  std::vector<uint8_t> Data = {0, 2, 1, 0, 5, 0xAB, 0, 1};
  auto Extra = PaletteBytes(16);
  Extra.insert(Extra.end(), Data.begin(), Data.end());
  TBitmap B = Load(MakeBmp(3000, 2000, 4, 2, 0, Extra, 64));
  ASSERT_EQ(B.PixelFormat(), pf4bit);
  std::vector<int> Bottom(3000, 0);
  for (int x = 1; x <= 5; ++x) Bottom[size_t(x)] = x % 2 ? 10 : 11;
  EXPECT_EQ(Indices(B, 1999), Bottom);
  for (int y = 0; y < 1999; y += 37) EXPECT_EQ(Indices(B, y), std::vector<int>(3000, 0)) << y;
  // Beyond 16 MB of picture the codes must be able to fill it (255 pixels a pair); otherwise a
  // few bytes would make a picture that takes seconds to allocate.
  try {
    Load(MakeBmp(12000, 12000, 4, 2, 0, Extra, 64));
    ADD_FAILURE() << "a 72 MB picture from 8 bytes of codes was loaded";
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Bitmap image is not valid (the run-length data cannot fill a 12000 x 12000 picture)");
  }
}

TEST(RunLength, TopDownRle) {
  std::vector<uint8_t> Data = {2, 1, 0, 0, 2, 3, 0, 1};
  auto Extra = PaletteBytes(4);
  Extra.insert(Extra.end(), Data.begin(), Data.end());
  TBitmap B = Load(MakeBmp(2, -2, 8, 1, 4, Extra, 16));
  EXPECT_EQ(Indices(B, 0), (std::vector<int>{1, 1}));
  EXPECT_EQ(Indices(B, 1), (std::vector<int>{3, 3}));
}

TEST(BitFields, AnyMasks) {
  // 16 bit, 4-4-4-4 with alpha (BI_ALPHABITFIELDS masks after a 40-byte header).
  std::vector<uint8_t> Extra(16);
  Put32(Extra, 0, 0x0F00), Put32(Extra, 4, 0x00F0), Put32(Extra, 8, 0x000F), Put32(Extra, 12, 0xF000);
  Extra.insert(Extra.end(), {0x5F, 0x8A, 0x00, 0x00});  // one pixel 0x8A5F: a 8, r A, g 5, b F; pad
  TBitmap B = Load(MakeBmp(1, 1, 16, 6, 0, Extra, 16));
  ASSERT_EQ(B.PixelFormat(), pf32bit);
  const uint8_t* P = B.ScanLine(0);
  EXPECT_EQ((std::vector<int>{P[0], P[1], P[2], P[3]}), (std::vector<int>{255, 85, 170, 136}));

  // 32 bit, 10-10-10 without alpha: pf24bit, top 8 bits rounded.
  Extra.assign(12, 0);
  Put32(Extra, 0, 0x3FF00000), Put32(Extra, 4, 0x000FFC00), Put32(Extra, 8, 0x000003FF);
  Extra.resize(16);
  Put32(Extra, 12, (1023u << 20) | (512u << 10) | 0u);
  B = Load(MakeBmp(1, 1, 32, 3, 0, Extra, 12));
  ASSERT_EQ(B.PixelFormat(), pf24bit);
  P = B.ScanLine(0);
  EXPECT_EQ((std::vector<int>{P[0], P[1], P[2]}), (std::vector<int>{0, 128, 255}));

  // 5-5-5 and 5-6-5 masks keep their words.
  for (auto [R, G, Format] : {std::tuple{0x7C00u, 0x03E0u, pf15bit}, std::tuple{0xF800u, 0x07E0u, pf16bit}}) {
    Extra.assign(16, 0);
    Put32(Extra, 0, R), Put32(Extra, 4, G), Put32(Extra, 8, 0x1F), Put16(Extra, 12, 0x1234);
    B = Load(MakeBmp(1, 1, 16, 3, 0, Extra, 12));
    EXPECT_EQ(B.PixelFormat(), Format);
    EXPECT_EQ(B.ScanLine(0)[0], 0x34);
    EXPECT_EQ(B.ScanLine(0)[1], 0x12);
  }
}

TEST(Offsets, WrongOffsetsAndPaletteSizes) {
  // 2 x 1, 8 bit, 3 colours. Data offset 0 (nonsense): the pixels follow the palette.
  auto Extra = PaletteBytes(3);
  Extra.insert(Extra.end(), {2, 1, 0, 0});
  auto File = MakeBmp(2, 1, 8, 0, 3, Extra, 12);
  Put32(File, 10, 0);
  Put32(File, 2, 0xFFFFFFFF);  // file size: nonsense too
  TBitmap B = Load(File);
  EXPECT_EQ(Indices(B, 0), (std::vector<int>{2, 1}));
  EXPECT_EQ(B.Palette().size(), 3u);
  // An offset past the end of the file: the same.
  Put32(File, 10, 100000);
  EXPECT_EQ(Indices(Load(File), 0), (std::vector<int>{2, 1}));
  // Colours used beyond 256: the palette stops at what the depth allows and the data offset.
  Put32(File, 10, 54 + 12);
  Put32(File, 46, 1000000);
  B = Load(File);
  EXPECT_EQ(B.Palette().size(), 3u);
  EXPECT_EQ(Indices(B, 0), (std::vector<int>{2, 1}));
}

TEST(Alpha, OnlyAnAlphaMaskMakesTheFourthByteAlpha) {
  // One 32-bit pixel: blue 1, green 2, red 3 and a fourth byte, under different headers.
  const auto Fourth = [](const TBitmap& B) { return int(B.ScanLine(0)[3]); };
  // BI_RGB: padding, whatever it holds.
  TBitmap B = Load(MakeBmp(1, 1, 32, 0, 0, {1, 2, 3, 0x80}, 0));
  EXPECT_EQ(B.PixelFormat(), pf32bit);
  EXPECT_EQ(Fourth(B), 255);
  // Bit fields with an alpha mask: alpha, unless it is zero everywhere.
  std::vector<uint8_t> Fields(16);
  Put32(Fields, 0, 0xFF0000), Put32(Fields, 4, 0xFF00), Put32(Fields, 8, 0xFF), Put32(Fields, 12, 0xFF000000);
  for (auto [Stored, Read] : {std::pair{0x80, 0x80}, std::pair{0, 255}}) {
    auto Extra = Fields;
    Extra.insert(Extra.end(), {1, 2, 3, uint8_t(Stored)});
    B = Load(MakeBmp(1, 1, 32, 6, 0, Extra, 16));
    EXPECT_EQ(B.PixelFormat(), pf32bit);
    EXPECT_EQ(Fourth(B), Read) << Stored;
  }
  // A V5 header: its alpha mask decides, for BI_RGB too.
  for (auto [Compression, AlphaMask, Format, Read] :
       {std::tuple{0u, 0xFF000000u, pf32bit, 0x80}, std::tuple{0u, 0u, pf32bit, 255},
        std::tuple{3u, 0u, pf24bit, 255}}) {
    auto File = MakeBmp(1, 1, 32, Compression, 0, {}, 0);
    File.resize(14 + 124, 0);
    Put32(File, 14, 124), Put32(File, 10, 14 + 124);
    Put32(File, 14 + 40, 0xFF0000), Put32(File, 14 + 44, 0xFF00), Put32(File, 14 + 48, 0xFF);
    Put32(File, 14 + 52, AlphaMask);
    File.insert(File.end(), {1, 2, 3, 0x80});
    B = Load(File);
    SCOPED_TRACE(AlphaMask);
    EXPECT_EQ(B.PixelFormat(), Format);
    std::vector<uint8_t> Row(4);
    B.ReadRowBGRA(0, Row.data());
    EXPECT_EQ(Row, (std::vector<uint8_t>{1, 2, 3, uint8_t(Read)}));
  }
}

struct TPatch {
  const char* Name;
  size_t At;
  int Width;  // 2 or 4 bytes
  uint32_t Value;
  const char* Message;  // the message begins with this
  bool ReadError = false;
};

TEST(HeaderPatches, FailWithAClearMessage) {
  // A 4 x 2 24-bit file, then one field patched at a time.
  std::vector<uint8_t> Pixels(24, 0x40);
  auto Base = MakeBmp(4, 2, 24, 0, 0, Pixels, 0);
  ASSERT_NO_THROW(Load(Base));
  const TPatch Patches[] = {
      {"signature", 0, 2, 0x4142, "Bitmap image is not valid"},
      {"header size", 14, 4, 8, "Bitmap image is not valid"},
      {"header size beyond the file", 14, 4, 4000, "Stream read error", true},
      {"width 0", 18, 4, 0, "Bitmap image is not valid"},
      {"negative width", 18, 4, uint32_t(-4), "Bitmap image is not valid"},
      {"height 0", 22, 4, 0, "Bitmap image is not valid"},
      {"bit count 3", 28, 2, 3, "Bitmap image is not valid"},
      {"bit count 64", 28, 2, 64, "Bitmap image is not valid"},
      {"RLE8 at 24 bits", 30, 4, 1, "Bitmap image is not valid"},
      {"JPEG data", 30, 4, 4, "Bitmap image is not valid (bitmaps with embedded JPEG data"},
      {"PNG data", 30, 4, 5, "Bitmap image is not valid (bitmaps with embedded PNG data"},
      {"compression 7", 30, 4, 7, "Bitmap image is not valid"},
      {"huge", 18, 4, 0x7FFFFFFF, "Picture too large"},
      {"pixels missing", 22, 4, 3, "Stream read error", true},
  };
  for (const TPatch& P : Patches) {
    SCOPED_TRACE(P.Name);
    auto File = Base;
    if (P.Width == 2) Put16(File, P.At, P.Value);
    else Put32(File, P.At, P.Value);
    try {
      Load(File);
      ADD_FAILURE() << "loaded";
    } catch (const EReadError& E) {
      EXPECT_TRUE(P.ReadError);
      EXPECT_EQ(E.Message(), P.Message);
    } catch (const EInvalidGraphic& E) {
      EXPECT_FALSE(P.ReadError);
      EXPECT_EQ(E.Message().rfind(P.Message, 0), 0u) << E.Message();
    }
  }
}

// A picture in Format with a pattern every format holds exactly (indexed formats use indices
// below their palette size).
TBitmap Pattern(TPixelFormat Format, int W, int H) {
  TBitmap B;
  B.SetPixelFormat(Format);
  if (Format == pf1bit || Format == pf4bit || Format == pf8bit) {
    int N = Format == pf1bit ? 2 : Format == pf4bit ? 11 : 200;
    TPalette P;
    for (int i = 0; i < N; ++i) P.push_back({uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11), 0});
    B.SetPalette(P);
  }
  B.SetSize(W, H);
  for (int y = 0; y < H; ++y) {
    uint8_t* R = B.ScanLine(y);
    for (int i = 0; i < B.BytesPerScanLine(); ++i) R[i] = uint8_t(y * 31 + i * 7);
  }
  // Keep indices inside the palette and the unused bits of each row clear.
  if (Format == pf4bit || Format == pf8bit) {
    unsigned Mod = Format == pf4bit ? 11 : 200;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        unsigned v = (x * 3 + y * 5) % Mod;
        if (Format == pf8bit) {
          B.ScanLine(y)[x] = uint8_t(v);
        } else {
          uint8_t& Byte = B.ScanLine(y)[x >> 1];
          Byte = x & 1 ? uint8_t((Byte & 0xF0) | v) : uint8_t((Byte & 0x0F) | v << 4);
        }
      }
    }
  }
  return B;
}

// The meaningful bytes of each row (padding and the unused bits of the last byte excluded).
bool SamePixels(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  int64_t Bits = int64_t(A.Width()) * A.BitsPerPixel();
  for (int y = 0; y < A.Height(); ++y) {
    if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(Bits / 8)) != 0) return false;
    if (Bits % 8) {
      uint8_t Mask = uint8_t(0xFF00 >> (Bits % 8));
      if ((A.ScanLine(y)[Bits / 8] & Mask) != (B.ScanLine(y)[Bits / 8] & Mask)) return false;
    }
  }
  return true;
}

class RoundTrip : public ::testing::TestWithParam<TPixelFormat> {};

TEST_P(RoundTrip, KeepsFormatPaletteAndPixels) {
  TPixelFormat F = GetParam();
  for (auto [W, H] : {std::pair{13, 7}, std::pair{1, 1}, std::pair{32, 3}}) {
    TBitmap Source = Pattern(F, W, H);
    auto Bytes = Save(Source);
    // File header: size and data offset; info header: 40 bytes, bottom up, bit count.
    EXPECT_EQ(Bytes[0], 'B');
    EXPECT_EQ(Bytes.size(), size_t(Bytes[2] | Bytes[3] << 8 | Bytes[4] << 16));
    EXPECT_EQ(Bytes[14], 40);
    EXPECT_EQ(Bytes[22] | Bytes[23] << 8, H);
    EXPECT_EQ(Bytes[28], Source.BitsPerPixel());
    EXPECT_EQ(Bytes[30], F == pf16bit ? 3 : 0);
    EXPECT_EQ(size_t(Bytes[46] | Bytes[47] << 8), Source.Palette().size());
    TBitmap Back = Load(Bytes);
    if (F == pf32bit)  // written without an alpha mask, the fourth byte reads back as padding
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) Source.ScanLine(y)[4 * x + 3] = 255;
    EXPECT_EQ(Back.PixelFormat(), F == pfDevice ? pf24bit : F);
    EXPECT_EQ(Back.Palette(), Source.Palette());
    EXPECT_TRUE(SamePixels(Back, Source));
  }
}

constexpr TPixelFormat kAllFormats[] = {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};

TEST(Writing, PillowReadsEveryWrittenFormat) {
  kwtest::TTempDir Tmp;
  std::vector<std::filesystem::path> Files;
  std::vector<TBitmap> Sources;
  for (TPixelFormat F : kAllFormats) {
    Sources.push_back(Pattern(F, 19, 5));
    Files.push_back(Tmp / ("out" + std::to_string(int(F)) + ".bmp"));
    Sources.back().SaveToFile(Files.back());
  }
  auto Decoded = kwtest::DecodeAllWithPillow(Files);
  for (size_t i = 0; i < Files.size(); ++i) {
    TPixelFormat F = kAllFormats[i];
    SCOPED_TRACE(int(F));
    ASSERT_TRUE(Decoded.count(Files[i]));
    EXPECT_EQ(kwtest::CountDifferences(Decoded[Files[i]], kwtest::ToRGBA(Sources[i]), F == pf15bit || F == pf16bit ? 1 : 0), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, RoundTrip, ::testing::ValuesIn(kAllFormats));

TEST(Writing, IndexedBitmapWithoutPaletteGetsTheDefaultOne) {
  TBitmap B;
  B.SetPixelFormat(pf4bit);
  B.SetSize(3, 2);
  B.SetPalette({});
  TBitmap Back = Load(Save(B));
  EXPECT_EQ(Back.Palette(), DefaultPalette(pf4bit));
}

}  // namespace
