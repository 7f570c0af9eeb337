// TIFF files the own reader does not cover, read through libtiff: the fixtures of
// tests/data/tiff (made by make-tiffs.sh with ImageMagick, tiffcp, pamtotiff and Pillow) against
// their lossless sources or an independent decoder's output, the refusals, and damaged files.
#include <gtest/gtest.h>

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cmath>

#include "formats/TIFFGraphic.h"
#include "formats/TiffTestFiles.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;
using Bytes = std::vector<uint8_t>;

namespace {

std::filesystem::path TiffFixture(const std::string& Name) { return Fixture("tiff/" + Name); }

// Colours compared premultiplied by their alpha (what shows of a pixel), and alpha itself: the
// colour of a nearly transparent pixel carries little precision in a premultiplied file.
int LargestDifference(const TRGBAImage& A, const TRGBAImage& B) {
  int Largest = 0;
  for (size_t i = 0; i < A.Pixels.size(); i += 4) {
    const int AlphaA = A.Pixels[i + 3], AlphaB = B.Pixels[i + 3];
    Largest = std::max(Largest, std::abs(AlphaA - AlphaB));
    for (int c = 0; c < 3; ++c)
      Largest = std::max(Largest, int(std::lround(std::abs(A.Pixels[i + c] * AlphaA - B.Pixels[i + c] * AlphaB) / 255.0)));
  }
  return Largest;
}

double Psnr(const TRGBAImage& A, const TRGBAImage& B) {
  double Sum = 0;
  for (size_t i = 0; i < A.Pixels.size(); ++i)
    if (i % 4 != 3) Sum += std::pow(double(A.Pixels[i]) - B.Pixels[i], 2);
  const double Mse = Sum / double(A.Pixels.size() / 4 * 3);
  return Mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / Mse);
}

struct TCase {
  const char* File;
  const char* Reference;  // a source picture, or "ref": the decoder's output NAME.ref.png
  int Tolerance;          // largest difference allowed; -1: PSNR of at least 35 dB
  TPixelFormat Format;
};

// Every kind the libtiff path must read. Lossless files match their source exactly; depths,
// number formats and colour models match ImageMagick's decode within one step of rounding.
const TCase kCases[] = {
    {"deflate.tif", "source-rgb.png", 0, pf24bit},
    {"deflate-predictor.tif", "source-rgb.png", 0, pf24bit},
    {"adobe-deflate.tif", "source-rgb.png", 0, pf24bit},
    {"lzma.tif", "source-rgb.png", 0, pf24bit},
    {"zstd.tif", "source-rgb.png", 0, pf24bit},
    {"lzw-fillorder2.tif", "source-rgb.png", 0, pf24bit},
    {"jpeg-ycbcr.tif", "ref", -1, pf24bit},
    {"jpeg-ycbcr-tiles.tif", "ref", -1, pf24bit},
    {"jpeg-rgb.tif", "ref", -1, pf24bit},
    {"jpeg-grey.tif", "ref", -1, pf8bit},
    {"ycbcr.tif", "ref", 1, pf24bit},
    {"ycbcr-deflate.tif", "ref", 1, pf24bit},
    {"fax-mh.tif", "source-bw.png", 0, pf1bit},
    {"fax-g3.tif", "source-bw.png", 0, pf1bit},
    {"fax-g3-2d.tif", "source-bw.png", 0, pf1bit},
    {"fax-g4.tif", "source-bw.png", 0, pf1bit},
    {"fax-g4-fillorder2.tif", "source-bw.png", 0, pf1bit},
    {"bw-fillorder2.tif", "source-bw.png", 0, pf1bit},
    {"tiles.tif", "source-rgb.png", 0, pf24bit},
    {"tiles-deflate.tif", "source-rgb.png", 0, pf24bit},
    {"planar-strips.tif", "source-rgb.png", 0, pf24bit},
    {"planar-tiles.tif", "source-rgb.png", 0, pf24bit},
    {"bigtiff.tif", "source-rgb.png", 0, pf24bit},
    {"bigtiff-be-deflate.tif", "source-rgb.png", 0, pf24bit},
    {"grey-2.tif", "ref", 1, pf8bit},
    {"grey-3.tif", "ref", 1, pf8bit},
    {"grey-5.tif", "ref", 1, pf8bit},
    {"grey-6.tif", "ref", 1, pf8bit},
    {"grey-7.tif", "ref", 1, pf8bit},
    {"grey-10.tif", "ref", 1, pf8bit},
    {"grey-12.tif", "ref", 1, pf8bit},
    {"grey-14.tif", "ref", 1, pf8bit},
    {"grey-24.tif", "source-grey.png", 0, pf8bit},
    {"grey-32.tif", "ref", 1, pf8bit},
    {"rgb-2.tif", "ref", 1, pf24bit},
    {"rgb-12.tif", "ref", 1, pf24bit},
    {"rgb-16-deflate.tif", "ref", 1, pf24bit},
    {"rgb-16-be-planar.tif", "ref", 1, pf24bit},
    {"grey-signed-8.tif", "ref", 1, pf8bit},
    {"grey-signed-16.tif", "ref", 1, pf8bit},
    {"grey-signed-32.tif", "source-grey.png", 1, pf8bit},
    {"rgb-float-16.tif", "ref", 1, pf24bit},
    {"rgb-float-32.tif", "ref", 1, pf24bit},
    {"rgb-float-64.tif", "ref", 1, pf24bit},
    {"rgb-float-32-predictor.tif", "ref", 1, pf24bit},
    // 16-bit L*a*b* holds the photo closely enough to give it back (ImageMagick's own decode is
    // up to 4 off); 8-bit L*a*b* against ImageMagick's decode.
    {"lab-8-deflate.tif", "ref", 2, pf24bit},
    {"lab-16.tif", "source-rgb.png", 1, pf24bit},
    {"cmyk-deflate.tif", "ref", 1, pf24bit},
    {"cmyk-alpha.tif", "ref", 1, pf32bit},
    {"palette-alpha.tif", "ref", 1, pf32bit},
    {"grey-alpha.tif", "ref", 1, pf32bit},
    {"rgba-associated.tif", "ref", 1, pf32bit},
    {"rgba-associated-none.tif", "ref", 1, pf32bit},
    {"rgba-16-unassociated.tif", "ref", 1, pf32bit},
    {"logluv.tif", "ref", 0, pf24bit},
    {"logl.tif", "ref", 2, pf24bit},
};

std::filesystem::path ReferenceOf(const TCase& C) {
  if (std::string(C.Reference) != "ref") return TiffFixture(C.Reference);
  std::string Name = C.File;
  return TiffFixture(Name.substr(0, Name.size() - 4) + ".ref.png");
}

}  // namespace

TEST(TIFFLibReader, EveryKindMatchesAnIndependentDecoder) {
  std::vector<std::filesystem::path> References;
  for (const TCase& C : kCases) References.push_back(ReferenceOf(C));
  const auto Decoded = DecodeAllWithPillow(References);
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.File);
    auto R = LoadFileOutcome<TTIFFGraphic>(TiffFixture(C.File));
    ASSERT_TRUE(R.Picture) << R.Error;
    EXPECT_EQ(R.Picture->PixelFormat(), C.Format);
    const TRGBAImage Ours = ToRGBA(*R.Picture), &Ref = Decoded.at(ReferenceOf(C));
    ASSERT_EQ(Ours.Width, Ref.Width);
    ASSERT_EQ(Ours.Height, Ref.Height);
    if (C.Tolerance < 0) EXPECT_GE(Psnr(Ours, Ref), 35.0);
    else EXPECT_LE(LargestDifference(Ours, Ref), C.Tolerance);
  }
}

namespace {
enum : uint16_t { BYTE = 1, SHORT = 3, LONG = 4 };

// A small uncompressed picture: width, height, bits per sample (one value per sample),
// photometric, and further fields.
Bytes Small(uint32_t Width, uint32_t Height, std::vector<uint32_t> Bits, uint32_t Photometric,
            std::vector<TTiffField> More = {}, size_t StripBytes = 64) {
  const uint32_t Samples = uint32_t(Bits.size());
  std::vector<TTiffField> Fields{{256, LONG, {Width}},  {257, LONG, {Height}},      {258, SHORT, std::move(Bits)},
                                 {259, SHORT, {1}},     {262, SHORT, {Photometric}}, {277, SHORT, {Samples}},
                                 {278, LONG, {Height}}};
  for (TTiffField& F : More) {
    auto It = std::find_if(Fields.begin(), Fields.end(), [&](const TTiffField& G) { return G.Tag == F.Tag; });
    if (It != Fields.end()) *It = F;
    else Fields.push_back(F);
  }
  return BuildTiff(false, Fields, {Bytes(StripBytes, 0x5A)});
}
}  // namespace

TEST(TIFFLibReader, Refusals) {
  struct Case {
    const char* Name;
    Bytes File;
    std::string Message;
  };
  const Case Cases[] = {
      {"compression without a decoder", Small(2, 2, {8}, 1, {{259, SHORT, {34712}}}),
       "TIFF: compression scheme 34712 is not supported"},
      {"colour filter array", Small(2, 2, {8}, 32803, {{259, SHORT, {8}}}), "TIFF: photometric interpretation 32803 is not supported"},
      {"complex samples", Small(2, 2, {16}, 1, {{339, SHORT, {5}}}), "TIFF: sample format 5 is not supported"},
      {"64-bit integers", Small(2, 2, {64}, 1), "TIFF: 64-bit integer samples are not supported"},
      {"24-bit floating point", Small(2, 2, {24}, 1, {{339, SHORT, {3}}}),
       "TIFF: 24-bit floating-point samples are not supported"},
      {"inks other than CMYK", Small(2, 2, {8, 8, 8, 8}, 5, {{332, SHORT, {2}}}),
       "TIFF: separated inks other than CMYK are not supported"},
      {"tiles far larger than the picture",
       Small(16, 16, {8}, 1, {{322, LONG, {65536}}, {323, LONG, {65536}}, {324, LONG, {8}}, {325, LONG, {64}}}),
       "TIFF: strip or tile size out of range"},
      {"declared size too large", Small(100000, 100000, {8}, 1, {{259, SHORT, {8}}}),
       "Picture too large: 100000 x 100000 pixels need more than 1 GiB"},
      {"strip data missing", Small(40, 30, {8, 8, 8}, 2, {{259, SHORT, {8}}}, 10), "TIFF: "},
      // Large pictures whose strips could not fill them even at their compression's largest
      // ratio, refused before anything of their size is allocated; YCbCr counts its luma only.
      {"deflate cannot fill", Small(16000, 16000, {8, 8, 8}, 2, {{259, SHORT, {8}}}, 100),
       "TIFF: the strip data cannot fill a 16000 x 16000 picture"},
      {"LZMA cannot fill", Small(30000, 30000, {8}, 1, {{259, SHORT, {34925}}}, 100),
       "TIFF: the strip data cannot fill a 30000 x 30000 picture"},
      {"YCbCr cannot fill", Small(16000, 16000, {8, 8, 8}, 6, {{530, SHORT, {1, 1}}}, 100),
       "TIFF: the strip data cannot fill a 16000 x 16000 picture"},
      {"floating point cannot fill", Small(16000, 16000, {32}, 1, {{339, SHORT, {3}}}, 100),
       "TIFF: the strip data cannot fill a 16000 x 16000 picture"},
      // Packed data whose bound would allow the picture but which unpacks to nothing.
      {"Deflate gives too little", Small(5000, 5000, {8, 8, 8}, 6, {{259, SHORT, {8}}, {530, SHORT, {1, 1}}}, 30000),
       "TIFF: the strip data cannot fill a 5000 x 5000 picture"},
      {"LZMA gives too little", Small(5000, 5000, {8}, 1, {{259, SHORT, {34925}}}, 4000),
       "TIFF: the strip data cannot fill a 5000 x 5000 picture"},
      {"zstd gives too little", Small(5000, 5000, {8}, 1, {{259, SHORT, {50000}}}, 1000),
       "TIFF: the strip data cannot fill a 5000 x 5000 picture"},
      // LZW codes whose bound would allow the picture but which give next to nothing.
      {"LZW gives too little", Small(2100, 2100, {32}, 1, {{259, SHORT, {5}}, {339, SHORT, {3}}}, 9000),
       "TIFF: the strip data cannot fill a 2100 x 2100 picture"},
      // 3.4 MB of 1-bit rows would make a 27 MB 24-bit bitmap.
      {"few-bit rows of a large bitmap", Small(3000, 3000, {1, 1, 1}, 2, {}, 100),
       "TIFF: the strip data cannot fill a 3000 x 3000 picture"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Error = LoadOutcome<TTIFFGraphic>(C.File).Error;
    if (C.Message == "TIFF: ") EXPECT_EQ(Error.substr(0, 6), C.Message) << Error;
    else EXPECT_EQ(Error, C.Message);
  }
}

// Every new path cut short and with bytes changed: a picture or a kw::Exception, nothing else.
TEST(TIFFLibReader, DamagedFilesFailCleanly) {
  for (const char* Name : {"deflate-predictor.tif", "jpeg-ycbcr.tif", "fax-g4.tif", "fax-mh.tif", "tiles-deflate.tif",
                           "planar-tiles.tif", "bigtiff-be-deflate.tif", "rgb-float-32-predictor.tif", "lab-16.tif",
                           "cmyk-alpha.tif", "palette-alpha.tif", "grey-12.tif", "rgba-associated.tif", "logluv.tif",
                           "lzma.tif", "zstd.tif"}) {
    SCOPED_TRACE(Name);
    const Bytes Good = ReadFileBytes(TiffFixture(Name));
    const size_t Step = std::max<size_t>(1, Good.size() / 150);
    ExpectDamageRefusedCleanly<TTIFFGraphic>(
        Good, {.Step = Step, .PatchStride = std::max<size_t>(1, Good.size() / 64), .PatchInvert = false});
  }
}

// Data packed far beyond 16 to 1 is unpacked and counted before the picture is allocated: what
// really gives its rows loads, also with its bits stored in reverse order.
TEST(TIFFLibReader, HighlyPackedDataThatGivesItsRowsLoads) {
  const uint32_t Side = 4100;  // just over the size a picture may be left unfilled
  const Bytes Rows(size_t(Side) * Side, 0x40);
  struct Case {
    const char* Name;
    uint32_t Compression;
    Bytes Packed;
  };
  Bytes Deflated(compressBound(uLong(Rows.size())));
  uLongf DeflatedSize = uLongf(Deflated.size());
  ASSERT_EQ(compress2(Deflated.data(), &DeflatedSize, Rows.data(), uLong(Rows.size()), 9), Z_OK);
  Deflated.resize(DeflatedSize);
  Bytes Xz(lzma_stream_buffer_bound(Rows.size()));
  size_t XzSize = 0;
  ASSERT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, Rows.data(), Rows.size(), Xz.data(), &XzSize, Xz.size()),
            LZMA_OK);
  Xz.resize(XzSize);
  Bytes Zstd(ZSTD_compressBound(Rows.size()));
  Zstd.resize(ZSTD_compress(Zstd.data(), Zstd.size(), Rows.data(), Rows.size(), 19));
  for (const Case& C : {Case{"Deflate", 8, Deflated}, Case{"LZMA", 34925, Xz}, Case{"zstd", 50000, Zstd}}) {
    SCOPED_TRACE(C.Name);
    ASSERT_LT(C.Packed.size(), Rows.size() / 500);
    Bytes Reversed = C.Packed;
    for (uint8_t& B : Reversed) {
      uint8_t Bits = 0;
      for (int i = 0; i < 8; ++i) Bits = uint8_t(Bits << 1 | (B >> i & 1));
      B = Bits;
    }
    const std::vector<TTiffField> Fields{{256, LONG, {Side}}, {257, LONG, {Side}}, {258, SHORT, {8}},
                                         {259, SHORT, {C.Compression}}, {262, SHORT, {1}}, {278, LONG, {Side}}};
    std::vector<TTiffField> FillOrder2 = Fields;
    FillOrder2.push_back({266, SHORT, {2}});
    for (const Bytes& File : {BuildTiff(false, Fields, {C.Packed}), BuildTiff(false, FillOrder2, {Reversed})}) {
      auto R = LoadOutcome<TTIFFGraphic>(File);
      ASSERT_TRUE(R.Picture) << R.Error;
      EXPECT_EQ(ToRGBA(*R.Picture).Pixels[(size_t(Side) * Side - 1) * 4], 0x40);
    }
  }
}

// NeXT and ThunderScan rows of their longest runs (63 pixels a byte) give a large picture at
// their largest ratio and load; with a third of their data they are refused before the picture
// is allocated.
TEST(TIFFLibReader, RunCodingsAtTheirLargestRatio) {
  const uint32_t Width = 6000, Height = 3000;
  struct Case {
    const char* Name;
    uint32_t Compression, Bits;
    Bytes Row;
  };
  // A row: NeXT runs of grey 3 (the two top bits), or ThunderScan runs (code 0) of a raw pixel of 15
  // (code 3) between two such pixels (libtiff leaves out a run that ends a row).
  auto Runs = [&](Bytes Row, uint8_t Code, uint32_t Pixels, Bytes End) {
    for (uint32_t Left = Pixels; Left > 0; Left -= std::min(Left, 63u)) Row.push_back(uint8_t(Code | std::min(Left, 63u)));
    Row.insert(Row.end(), End.begin(), End.end());
    return Row;
  };
  const Case Cases[] = {{"NeXT", 32766, 2, Runs({}, 0xC0, Width, {})},
                        {"ThunderScan", 32809, 4, Runs({0xCF}, 0, Width - 2, {0xCF})}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Bytes Data;
    for (uint32_t y = 0; y < Height; ++y) Data.insert(Data.end(), C.Row.begin(), C.Row.end());
    const std::vector<TTiffField> Fields{{256, LONG, {Width}}, {257, LONG, {Height}}, {258, SHORT, {C.Bits}},
                                         {259, SHORT, {C.Compression}}, {262, SHORT, {1}}, {278, LONG, {Height}}};
    auto R = LoadOutcome<TTIFFGraphic>(BuildTiff(false, Fields, {Data}));
    ASSERT_TRUE(R.Picture) << R.Error;
    EXPECT_EQ(ToRGBA(*R.Picture).Pixels[(size_t(Width) * Height - 1) * 4], 255);
    Data.resize(Data.size() / 3);
    EXPECT_EQ(LoadOutcome<TTIFFGraphic>(BuildTiff(false, Fields, {Data})).Error,
              "TIFF: the strip data cannot fill a 6000 x 3000 picture");
  }
}
