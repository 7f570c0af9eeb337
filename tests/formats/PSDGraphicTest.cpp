#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "formats/PSDGraphic.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;
using Bytes = std::vector<uint8_t>;

namespace {

using Px = std::array<uint8_t, 4>;  // blue, green, red, alpha

void Put16(Bytes& F, uint32_t V) { F.push_back(uint8_t(V >> 8)), F.push_back(uint8_t(V)); }
void Put32(Bytes& F, uint32_t V) { Put16(F, V >> 16), Put16(F, V & 0xFFFF); }

// A document: header, colour mode data, empty resources and layers, then the image data as
// given (compression value first).
Bytes Psd(uint16_t Channels, uint32_t W, uint32_t H, uint16_t Depth, uint16_t Mode, const Bytes& ImageData,
          const Bytes& ColourData = {}) {
  Bytes F{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  Put16(F, Channels);
  Put32(F, H);
  Put32(F, W);
  Put16(F, Depth);
  Put16(F, Mode);
  Put32(F, uint32_t(ColourData.size()));
  F.insert(F.end(), ColourData.begin(), ColourData.end());
  Put32(F, 0);
  Put32(F, 0);
  F.insert(F.end(), ImageData.begin(), ImageData.end());
  return F;
}

Bytes Raw(const Bytes& Planes) {
  Bytes D{0, 0};
  D.insert(D.end(), Planes.begin(), Planes.end());
  return D;
}

// PackBits image data from packed rows (channel by channel, row by row).
Bytes Packed(const std::vector<Bytes>& Rows) {
  Bytes D{0, 1};
  for (const Bytes& R : Rows) Put16(D, uint32_t(R.size()));
  for (const Bytes& R : Rows) D.insert(D.end(), R.begin(), R.end());
  return D;
}

// A row as one literal packet.
Bytes Literal(const Bytes& Row) {
  Bytes R{uint8_t(Row.size() - 1)};
  R.insert(R.end(), Row.begin(), Row.end());
  return R;
}

TPSDGraphic Load(const Bytes& File) { return LoadOk<TPSDGraphic>(File); }
std::string ErrorOf(const Bytes& File) { return LoadOutcome<TPSDGraphic>(File).Error; }

}  // namespace

TEST(PSDGraphic, Signature) {
  const Bytes Good = Psd(1, 1, 1, 8, 1, Raw({7}));
  for (size_t i = 0; i < 4; ++i) {
    Bytes Bad = Good;
    Bad[i] ^= 0x20;
    EXPECT_EQ(ErrorOf(Bad), "Not a valid psd file.") << i;
  }
  Bytes OtherVersion = Good;
  OtherVersion[5] = 99;
  EXPECT_EQ(Load(OtherVersion).ScanLine(0)[0], 7);
}

TEST(PSDGraphic, BitmapMode) {
  // 10 pixels wide: two bytes per row; bit 1 is black.
  const Bytes Rows{0b10100000, 0b01000000, 0b00000000, 0b11000000};
  for (const Bytes& Data : {Raw(Rows), Packed({Literal({0b10100000, 0b01000000}), {0x00, 0, 0x00, 0b11000000}})}) {
    TPSDGraphic B = Load(Psd(1, 10, 2, 1, 0, Data));
    EXPECT_EQ(B.PixelFormat(), pf1bit);
    EXPECT_EQ(PixelBGRA(B, 0, 0), (Px{0, 0, 0, 255}));
    EXPECT_EQ(PixelBGRA(B, 1, 0), (Px{255, 255, 255, 255}));
    EXPECT_EQ(PixelBGRA(B, 9, 0), (Px{0, 0, 0, 255}));
    EXPECT_EQ(PixelBGRA(B, 0, 1), (Px{255, 255, 255, 255}));
    EXPECT_EQ(PixelBGRA(B, 9, 1), (Px{0, 0, 0, 255}));
  }
}

TEST(PSDGraphic, OneChannelModes) {
  Bytes Table(768, 0);
  Table[5] = 10, Table[256 + 5] = 20, Table[512 + 5] = 30;
  TPSDGraphic Indexed = Load(Psd(1, 2, 1, 8, 2, Raw({5, 0}), Table));
  EXPECT_EQ(Indexed.PixelFormat(), pf8bit);
  EXPECT_EQ(PixelBGRA(Indexed, 0, 0), (Px{30, 20, 10, 255}));
  for (uint16_t Mode : {1, 8}) {  // grayscale, duotone (its colour data skipped)
    TPSDGraphic Grey = Load(Psd(2, 2, 1, 8, Mode, Raw({90, 200, 1, 1}), Bytes(40, 0xAB)));
    EXPECT_EQ(Grey.Palette(), GreyPalette());
    EXPECT_EQ(PixelBGRA(Grey, 0, 0), (Px{90, 90, 90, 255}));
    EXPECT_EQ(PixelBGRA(Grey, 1, 0), (Px{200, 200, 200, 255}));
  }
  // 16-bit grey is narrowed to the high byte, raw or packed.
  for (const Bytes& Data : {Raw({0x12, 0x34, 0xAB, 0xCD}), Packed({Literal({0x12, 0x34, 0xAB, 0xCD})})}) {
    TPSDGraphic Grey16 = Load(Psd(1, 2, 1, 16, 1, Data));
    EXPECT_EQ(PixelBGRA(Grey16, 0, 0), (Px{0x12, 0x12, 0x12, 255}));
    EXPECT_EQ(PixelBGRA(Grey16, 1, 0), (Px{0xAB, 0xAB, 0xAB, 255}));
  }
  // A packed row that unpacks to more than the bitmap row is cut there; the next row starts
  // with its own packed bytes.
  TPSDGraphic Cut = Load(Psd(1, 2, 2, 8, 1, Packed({{0x81, 9}, {0xFE, 4}})));
  EXPECT_EQ(PixelBGRA(Cut, 1, 0), (Px{9, 9, 9, 255}));
  EXPECT_EQ(PixelBGRA(Cut, 0, 1), (Px{4, 4, 4, 255}));
}

TEST(PSDGraphic, ManyChannelModes) {
  // RGB: alpha is ignored.
  const Bytes Rgb{10, 11, 20, 21, 30, 31};  // 2 x 1, three planes
  Bytes Rgba = Rgb;
  Rgba.insert(Rgba.end(), {0, 0});
  for (const Bytes& File : {Psd(3, 2, 1, 8, 3, Raw(Rgb)), Psd(4, 2, 1, 8, 3, Raw(Rgba)),
                            Psd(4, 2, 1, 8, 3, Packed({Literal({10, 11}), Literal({20, 21}), Literal({30, 31}), {0x81, 0}}))}) {
    TPSDGraphic B = Load(File);
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    EXPECT_EQ(PixelBGRA(B, 0, 0), (Px{30, 20, 10, 255}));
    EXPECT_EQ(PixelBGRA(B, 1, 0), (Px{31, 21, 11, 255}));
  }
  // 16 bits: the high bytes, raw or packed.
  const Bytes Rgb16{10, 0xFF, 11, 0, 20, 1, 21, 2, 30, 3, 31, 4};
  for (const Bytes& Data : {Raw(Rgb16), Packed({Literal({10, 0xFF, 11, 0}), Literal({20, 1, 21, 2}), Literal({30, 3, 31, 4})})}) {
    TPSDGraphic B = Load(Psd(3, 2, 1, 16, 3, Data));
    EXPECT_EQ(PixelBGRA(B, 0, 0), (Px{30, 20, 10, 255}));
    EXPECT_EQ(PixelBGRA(B, 1, 0), (Px{31, 21, 11, 255}));
  }
  // CMYK: 255 is no ink.
  EXPECT_EQ(PixelBGRA(Load(Psd(4, 1, 1, 8, 4, Raw({255, 255, 255, 255}))), 0, 0), (Px{255, 255, 255, 255}));
  EXPECT_EQ(PixelBGRA(Load(Psd(4, 1, 1, 8, 4, Raw({0, 255, 255, 255}))), 0, 0), (Px{255, 255, 0, 255}));
  EXPECT_EQ(PixelBGRA(Load(Psd(4, 1, 1, 16, 4, Raw({0, 0, 255, 255, 255, 255, 255, 255}))), 0, 0),
            (Px{255, 255, 0, 255}));
  // L*a*b*: a* and b* of 128 are neutral, shown with the sRGB curve (L* 50 is the grey 119);
  // 16-bit samples are narrowed first.
  EXPECT_EQ(PixelBGRA(Load(Psd(3, 1, 1, 8, 9, Raw({128, 128, 128}))), 0, 0), (Px{119, 119, 119, 255}));
  EXPECT_EQ(PixelBGRA(Load(Psd(3, 1, 1, 16, 9, Raw({128, 7, 128, 200, 128, 1}))), 0, 0), (Px{119, 119, 119, 255}));
  EXPECT_EQ(PixelBGRA(Load(Psd(3, 2, 1, 8, 9, Raw({255, 0, 128, 128, 128, 128}))), 0, 0), (Px{255, 255, 255, 255}));
  EXPECT_EQ(PixelBGRA(Load(Psd(3, 2, 1, 8, 9, Raw({255, 0, 128, 128, 128, 128}))), 1, 0), (Px{0, 0, 0, 255}));
  // Multichannel: the first three channels as red, green and blue (what their inks leave of
  // white); with fewer channels the first as grey.
  TPSDGraphic Multi = Load(Psd(4, 2, 1, 8, 7, Raw({10, 11, 20, 21, 30, 31, 0, 0})));
  EXPECT_EQ(Multi.PixelFormat(), pf24bit);
  EXPECT_EQ(PixelBGRA(Multi, 1, 0), (Px{31, 21, 11, 255}));
  TPSDGraphic MultiGrey = Load(Psd(2, 3, 2, 8, 7, Raw({1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(MultiGrey.PixelFormat(), pf8bit);
  EXPECT_EQ(PixelBGRA(MultiGrey, 2, 1), (Px{6, 6, 6, 255}));
}

TEST(PSDGraphic, FloatingPointDocuments) {
  // 32-bit samples are linear light, shown with the sRGB curve: 0.5 is 188, 0.001 is 3;
  // values outside 0..1 are clamped.
  auto Floats = [](std::initializer_list<float> Values) {
    Bytes B;
    for (float F : Values) {
      uint32_t U;
      std::memcpy(&U, &F, 4);
      Put32(B, U);
    }
    return B;
  };
  TPSDGraphic Grey = Load(Psd(1, 4, 1, 32, 1, Raw(Floats({0.5f, 0.001f, -2.0f, 7.0f}))));
  EXPECT_EQ(Grey.PixelFormat(), pf8bit);
  EXPECT_EQ((std::array{Grey.ScanLine(0)[0], Grey.ScanLine(0)[1], Grey.ScanLine(0)[2], Grey.ScanLine(0)[3]}),
            (std::array<uint8_t, 4>{188, 3, 0, 255}));
  TPSDGraphic Rgb = Load(Psd(3, 2, 1, 32, 3, Raw(Floats({1, 0, 0.5f, 0, 0, 1}))));
  EXPECT_EQ(PixelBGRA(Rgb, 0, 0), (Px{0, 188, 255, 255}));
  EXPECT_EQ(PixelBGRA(Rgb, 1, 0), (Px{255, 0, 0, 255}));
}

TEST(PSDGraphic, MergedImageNotStored) {
  // Resource 1057 (version information): version 1, then the flag byte.
  auto WithVersionInfo = [](uint8_t HasMerged) {
    Bytes File = Psd(3, 1, 1, 8, 3, Raw({1, 2, 3}));
    Bytes Resource{'8', 'B', 'I', 'M', 0x04, 0x21, 0, 0, 0, 0, 0, 5, 0, 0, 0, 1, HasMerged, 0};
    const size_t Section = 26 + 4;  // after the empty colour mode data
    File[Section + 3] = uint8_t(Resource.size());
    File.insert(File.begin() + Section + 4, Resource.begin(), Resource.end());
    return File;
  };
  EXPECT_EQ(PixelBGRA(Load(WithVersionInfo(1)), 0, 0), (Px{3, 2, 1, 255}));
  EXPECT_EQ(ErrorOf(WithVersionInfo(0)), "PSD: the merged image is not stored in this file.");
}

TEST(PSDGraphic, Refusals) {
  struct Case {
    const char* Name;
    Bytes File;
    std::string Message;
  };
  Bytes LongSection = Psd(3, 1, 1, 8, 3, Raw({1, 2, 3}));
  LongSection[26 + 4 + 2] = 0x7F;  // image resources claim far more than there is
  const Case Cases[] = {
      {"RGB with two channels", Psd(2, 1, 1, 8, 3, Raw({1, 2})), "Not a valid psd file."},
      {"CMYK with three channels", Psd(3, 1, 1, 8, 4, Raw({1, 2, 3})), "Not a valid psd file."},
      {"grey without channels", Psd(0, 1, 1, 8, 1, Raw({})), "Not a valid psd file."},
      {"short planes", Psd(3, 2, 2, 8, 3, Raw(Bytes(11, 0))), kStreamReadError},
      {"short rows", Psd(1, 2, 2, 8, 1, Raw(Bytes(3, 0))), kStreamReadError},
      {"short packed data", Psd(1, 2, 1, 8, 1, Bytes{0, 1, 0, 9, 1}), kStreamReadError},
      {"section beyond the file", LongSection, kStreamReadError},
      {"too large", Psd(3, 30000, 30000, 8, 3, Raw({})), "Picture too large: 30000 x 30000 pixels need more than 1 GiB"},
      // Sizes whose product wraps in 64 bits, and a row buffer of one 16-bit channel past 2 GiB.
      {"size wraps", Psd(3, 0x7FFFFFFF, 0x7FFFFFFF, 8, 3, Raw({})),
       "Picture too large: 2147483647 x 2147483647 pixels need more than 1 GiB"},
      {"16-bit row past the limit", Psd(1, 1u << 30, 1, 16, 1, Packed({{0x81, 0}})),
       "Picture too large: 1073741824 x 1 pixels need more than 1 GiB"},
      {"no pixels", Psd(1, 0, 0x7FFFFFFF, 8, 1, Raw({})), "Picture has no pixels: 0 x 2147483647"},
      {"depth 0", Psd(1, 1, 1, 0, 1, Raw({})), "PSD: 0-bit channels are not supported in colour mode 1."},
      {"1-bit RGB", Psd(3, 1, 1, 1, 3, Raw({})), "PSD: 1-bit channels are not supported in colour mode 3."},
      {"32-bit CMYK", Psd(4, 1, 1, 32, 4, Raw({})), "PSD: 32-bit channels are not supported in colour mode 4."},
      // Two packed bytes give at most 128 bytes, far from the row they claim to fill.
      {"packed data cannot fill", Psd(1, 1u << 28, 1, 16, 1, Packed({{0x81, 0}})),
       "PSD: the packed image data cannot fill a 268435456 x 1 picture."},
      {"packed planes cannot fill", Psd(3, 200, 1, 8, 3, Packed({{0x81, 0}, {0x81, 0}, {0x81, 0}})),
       "PSD: the packed image data cannot fill a 200 x 1 picture."},
      // Raw planes far too short for the picture are refused before it is allocated.
      {"raw planes cannot fill", Psd(3, 7, 12058629, 8, 3, Raw({1, 2, 3})), kStreamReadError},
      {"raw rows cannot fill", Psd(1, 30000, 30000, 8, 1, Raw({1, 2, 3})), kStreamReadError},
      // What we cannot decode is refused, not read as raw data or shown blank.
      {"ZIP", Psd(3, 1, 1, 8, 3, Bytes{0, 2, 0x78, 0x9C, 3, 0}), "PSD: ZIP-compressed image data is not supported."},
      {"ZIP with prediction", Psd(1, 1, 1, 8, 1, Bytes{0, 3, 0x78, 0x9C, 3, 0}),
       "PSD: ZIP-compressed image data is not supported."},
      {"unknown compression", Psd(1, 1, 1, 8, 1, Bytes{0, 9, 7}), "PSD: compression 9 is not supported."},
      {"colour mode without pixels", Psd(1, 20000, 20000, 8, 5, Raw({})), "PSD: colour mode 5 is not supported."},
  };
  for (const Case& C : Cases) EXPECT_EQ(ErrorOf(C.File), C.Message) << C.Name;
}

TEST(PSDGraphic, CutAndDamagedFilesFailCleanly) {
  // Tall enough that a damaged width byte asks for more than the size limit, not for a few
  // hundred megabytes of white picture.
  std::vector<Bytes> Rows;
  for (uint8_t c = 0; c < 4; ++c)
    for (int r = 0; r < 40; ++r) Rows.push_back(r % 2 ? Bytes{0xFB, c} : Literal({c, 1, 2, 3, 4, 5}));
  // Every Step-th prefix, and about 64 bytes each set to 0, 0xFF and its value with the top bit
  // flipped.
  for (const auto& [Good, Step] : {std::pair{Psd(4, 3, 40, 16, 4, Packed(Rows)), size_t(1)},
                                   std::pair{ReadFileBytes(TestData("psd/hopper_merged.psd")), size_t(1009)}})
    ExpectDamageRefusedCleanly<TPSDGraphic>(
        Good, {.Step = Step, .PatchStride = std::max<size_t>(1, Good.size() / 64), .PatchInvert = false});
}
