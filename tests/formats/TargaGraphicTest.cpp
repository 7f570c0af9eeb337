#include <gtest/gtest.h>

#include "formats/TargaGraphic.h"
#include "formats/TargaTestFiles.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;
using Bytes = std::vector<uint8_t>;

namespace {

using Px = std::array<uint8_t, 4>;  // blue, green, red, alpha

TTargaGraphic Load(const Bytes& File) { return LoadOk<TTargaGraphic>(File); }
std::string ErrorOf(const Bytes& File) { return LoadOutcome<TTargaGraphic>(File).Error; }

std::vector<int> Indices(const TBitmap& B) {
  std::vector<int> V;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) V.push_back(B.ScanLine(y)[x]);
  return V;
}

}  // namespace

TEST(TargaGraphic, RowOrder) {
  const Bytes Rows{1, 2, 3, 4};  // 2 x 2 grey, stored rows 1 2 / 3 4
  EXPECT_EQ(Indices(Load(Tga({.ImageType = 3, .Depth = 8, .Descriptor = 0x00, .Width = 2, .Height = 2}, Rows))), (std::vector<int>{3, 4, 1, 2}));
  EXPECT_EQ(Indices(Load(Tga({.ImageType = 3, .Depth = 8, .Descriptor = 0x20, .Width = 2, .Height = 2}, Rows))), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Indices(Load(Tga({.ImageType = 3, .Depth = 8, .Descriptor = 0x28, .Width = 2, .Height = 2}, Rows))), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Indices(Load(Tga({.ImageType = 11, .Depth = 8, .Descriptor = 0x00, .Width = 2, .Height = 2}, {0x81, 1, 0x81, 3}))), (std::vector<int>{3, 3, 1, 1}));
}

TEST(TargaGraphic, PixelFormatsAndPalettes) {
  TTargaGraphic Grey = Load(Tga({.ImageType = 3, .Depth = 8, .Descriptor = 0, .Width = 1, .Height = 1}, {77}));
  EXPECT_EQ(Grey.PixelFormat(), pf8bit);
  EXPECT_EQ(Grey.Palette(), GreyPalette());
  // 16-bit map entries, placed from the map's first index (10) on.
  TTargaGraphic Mapped = Load(Tga({.ImageType = 1, .Depth = 8, .Descriptor = 0x20, .Width = 2, .Height = 1, .MapType = 1, .First = 10, .MapLength = 2, .EntrySize = 16}, {0xFF, 0x7F, 0x1F, 0x00, 10, 11}));
  ASSERT_EQ(Mapped.Palette().size(), 12u);
  EXPECT_EQ(Mapped.Palette()[0], (TPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(Mapped.Palette()[10], (TPaletteEntry{248, 248, 248, 0}));
  EXPECT_EQ(Mapped.Palette()[11], (TPaletteEntry{0, 0, 248, 0}));
  // 24- and 32-bit entries (the fourth byte dropped); more than 256 entries are read past.
  Bytes Map32(300 * 4, 0);
  Map32[0] = 1, Map32[1] = 2, Map32[2] = 3, Map32[3] = 4;
  Map32.push_back(0);  // the pixel
  TTargaGraphic Big = Load(Tga({.ImageType = 1, .Depth = 8, .Descriptor = 0, .Width = 1, .Height = 1, .MapType = 1, .MapLength = 300, .EntrySize = 32}, Map32));
  EXPECT_EQ(Big.Palette().size(), 256u);
  EXPECT_EQ(PixelBGRA(Big, 0, 0), (Px{1, 2, 3, 255}));
  EXPECT_EQ(Load(Tga({.ImageType = 1, .Depth = 8, .Descriptor = 0, .Width = 1, .Height = 1, .MapType = 1, .MapLength = 1, .EntrySize = 24}, {9, 8, 7, 0})).Palette()[0], (TPaletteEntry{7, 8, 9, 0}));

  for (uint8_t Depth : {15, 16}) {
    TTargaGraphic B = Load(Tga({.ImageType = 2, .Depth = Depth, .Descriptor = 0, .Width = 1, .Height = 1}, {0x1F, 0x80}));
    EXPECT_EQ(B.PixelFormat(), pf15bit);
    EXPECT_EQ(B.ScanLine(0)[0], 0x1F);
    EXPECT_EQ(B.ScanLine(0)[1], 0x80);  // bit 15 stays
  }
  TTargaGraphic B32 = Load(Tga({.ImageType = 2, .Depth = 32, .Descriptor = 0, .Width = 1, .Height = 1}, {1, 2, 3, 4}));
  EXPECT_EQ(B32.PixelFormat(), pf32bit);
  EXPECT_EQ(PixelBGRA(B32, 0, 0), (Px{1, 2, 3, 4}));
  TTargaGraphic B24 = Load(Tga({.ImageType = 2, .Depth = 24, .Descriptor = 0, .Width = 1, .Height = 1, .ID = "Kennung"}, {1, 2, 3}));
  EXPECT_EQ(PixelBGRA(B24, 0, 0), (Px{1, 2, 3, 255}));
  EXPECT_EQ(B24.ImageID(), "Kennung");
}

TEST(TargaGraphic, GreyPictureWithColourMapSkipsTheMap) {
  TTargaGraphic B = Load(Tga({.ImageType = 3, .Depth = 8, .Descriptor = 0, .Width = 2, .Height = 1, .MapType = 1, .MapLength = 2, .EntrySize = 24}, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 5, 6}));
  EXPECT_EQ(B.Palette(), GreyPalette());
  EXPECT_EQ(Indices(B), (std::vector<int>{5, 6}));
}

TEST(TargaGraphic, RunLengthRows) {
  // 0x82 0x05: three pixels of index 5. Each row's packets end exactly at its end.
  EXPECT_EQ(Indices(Load(Tga({.ImageType = 11, .Depth = 8, .Descriptor = 0x20, .Width = 3, .Height = 2}, {0x82, 5, 0x02, 1, 2, 3}))), (std::vector<int>{5, 5, 5, 1, 2, 3}));
  // Packets that reach past a row's end go on in the next row, raw ones and runs.
  EXPECT_EQ(Indices(Load(Tga({.ImageType = 11, .Depth = 8, .Descriptor = 0x20, .Width = 2, .Height = 2}, {0x03, 1, 2, 3, 4, 0x81, 9}))), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Indices(Load(Tga({.ImageType = 11, .Depth = 8, .Descriptor = 0x00, .Width = 2, .Height = 2}, {0x82, 5, 0x00, 6}))), (std::vector<int>{5, 6, 5, 5}));
  // 24 bits, and the stream stands right after the last packet when loading ends.
  Bytes File = Tga({.ImageType = 10, .Depth = 24, .Descriptor = 0x20, .Width = 2, .Height = 1}, {0x81, 1, 2, 3, 0xEE, 0xEE});
  TMemoryStream S(File);
  TTargaGraphic B;
  B.LoadFromStream(S);
  EXPECT_EQ(S.Position(), 18 + 4);
  EXPECT_EQ(PixelBGRA(B, 1, 0), (Px{1, 2, 3, 255}));
  // Packets that end early leave the rest of the picture white; data that could not fill the
  // picture even as runs of 128 is refused before the picture is made.
  EXPECT_EQ(ErrorOf(Tga({.ImageType = 10, .Depth = 32, .Width = 16000, .Height = 16000}, {0xFF, 1, 2, 3, 4})),
            "Targa: the picture data is too short for 16000 x 16000 pixels");
  EXPECT_EQ(Indices(Load(Tga({.ImageType = 11, .Depth = 8, .Descriptor = 0x20, .Width = 2, .Height = 2}, {0x01, 7}))), (std::vector<int>{7, 255, 255, 255}));
}

TEST(TargaGraphic, Refusals) {
  EXPECT_EQ(ErrorOf(Tga({.ImageType = 2, .Depth = 24, .Descriptor = 0, .Width = 2, .Height = 2}, Bytes(11, 0))), "Targa: invalid image");
  EXPECT_EQ(ErrorOf(Tga({.ImageType = 2, .Depth = 12, .Descriptor = 0, .Width = 2, .Height = 2}, Bytes(24, 0))), "Targa: invalid image");
  EXPECT_EQ(ErrorOf(Tga({.ImageType = 10, .Depth = 4, .Descriptor = 0, .Width = 2, .Height = 2}, Bytes(24, 0))), "Targa: invalid image");
  EXPECT_EQ(ErrorOf(Bytes(17, 0)), kStreamReadError);
  EXPECT_EQ(ErrorOf(Tga({.ImageType = 1, .Depth = 8, .Descriptor = 0, .Width = 1, .Height = 1, .MapType = 1, .MapLength = 60000, .EntrySize = 24}, {1, 2, 3})), kStreamReadError);
  EXPECT_EQ(ErrorOf(Tga({.ImageType = 2, .Depth = 32, .Descriptor = 0, .Width = 65535, .Height = 65535}, {})),
            "Picture too large: 65535 x 65535 pixels need more than 1 GiB");
  // No image data, or data of a type we cannot decode: refused rather than made a blank picture
  // (which a huge header size would also make slow).
  EXPECT_EQ(ErrorOf(Tga({.ImageType = 0, .Depth = 24, .Descriptor = 0, .Width = 3, .Height = 2}, {})),
            "Targa: the file holds no image data");
  EXPECT_EQ(ErrorOf(Tga({.ImageType = 0, .Depth = 0, .Descriptor = 0, .Width = 14392, .Height = 14392}, {})),
            "Targa: the file holds no image data");
  EXPECT_EQ(ErrorOf(Tga({.ImageType = 32, .Depth = 8, .Descriptor = 0, .Width = 3, .Height = 2}, Bytes(6, 0))),
            "Targa: image type 32 is not supported");
}

TEST(TargaGraphic, CutAndDamagedFilesFailCleanly) {
  // Every Step-th prefix, and about 64 bytes each set to 0, 0xFF and its value with the top bit
  // flipped.
  const Bytes Mapped = Tga({.ImageType = 9, .Depth = 8, .Descriptor = 0, .Width = 3, .Height = 2, .MapType = 1,
                            .MapLength = 4, .EntrySize = 24, .ID = "id"},
                           {0x82, 1, 0x00, 2, 0x81, 3});
  for (const auto& [Good, Step] :
       {std::pair{Mapped, size_t(1)}, std::pair{ReadFileBytes(TestData("tga/200x32_rgba_tl_rle.tga")), size_t(211)}})
    ExpectDamageRefusedCleanly<TTargaGraphic>(
        Good, {.Step = Step, .PatchStride = std::max<size_t>(1, Good.size() / 64), .PatchInvert = false});
}

TEST(TargaGraphic, SaveAndLoadAgain) {
  // One picture in every pixel format the writer takes, saved packed and unpacked and read back.
  TBitmap Source;
  Source.SetPixelFormat(pf32bit);
  Source.SetSize(150, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 150; ++x) {
      uint8_t* P = Source.ScanLine(y) + 4 * x;
      P[0] = uint8_t(x < 60 ? 10 : x * 7), P[1] = uint8_t(y * 80), P[2] = uint8_t(x / 3 * 8), P[3] = uint8_t(x);
    }
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    for (bool Compressed : {true, false}) {
      TTargaGraphic T;
      T.Assign(Source);
      T.SetPixelFormat(F);
      T.SetImageID("Morgenfalter");
      TBitmap Expected = T;
      TMemoryStream S;
      T.SaveToStream(S, Compressed);
      const Bytes& Data = S.Data();
      ASSERT_GE(Data.size(), 18u);
      EXPECT_EQ(Data[2], (F == pf1bit || F == pf4bit || F == pf8bit ? 1 : 2) + (Compressed ? 8 : 0));
      EXPECT_EQ(Data[17], 0x20);
      TTargaGraphic Back = Load(Data);
      EXPECT_EQ(Back.ImageID(), "Morgenfalter");
      // 16-bit (5-6-5) pixels lose the lowest green bit as 5-5-5 words.
      EXPECT_EQ(CountDifferences(ToRGBA(Back), ToRGBA(Expected), F == pf16bit ? 8 : 0), 0) << int(F) << Compressed;
    }
  }
  TMemoryStream S;
  TTargaGraphic().SaveToStream(S);
  EXPECT_EQ(S.Size(), 0);
}
