// TJPEGImage over libjpeg: decoding real files against Pillow, damaged files, and compression
// (quality tables, progressive mode, colours, fidelity).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "picture/Picture.h"
#include "platform/Exceptions.h"
#include "platform/JPEGImage.h"
#include "support/JpegFacts.h"
#include "support/PillowBatch.h"
#include "support/TestSupport.h"

using namespace kw;
using kwtest::InspectJpeg;
using kwtest::TRGBAImage;

namespace {

TBitmap Decode(const std::vector<uint8_t>& Bytes, bool Smoothing = true) {
  TMemoryStream S(Bytes);
  TJPEGImage J;
  J.LoadFromStream(S);
  J.SetSmoothing(Smoothing);
  TBitmap B;
  B.Assign(J);
  return B;
}

int MaxDifference(const TRGBAImage& A, const TRGBAImage& B) {
  int Max = 0;
  for (size_t i = 0; i < A.Pixels.size(); ++i)
    if (i % 4 != 3) Max = std::max(Max, std::abs(int(A.Pixels[i]) - int(B.Pixels[i])));
  return Max;
}

double PSNR(const TRGBAImage& A, const TRGBAImage& B) {
  double Sum = 0;
  size_t N = 0;
  for (size_t i = 0; i < A.Pixels.size(); ++i)
    if (i % 4 != 3) {
      double D = double(A.Pixels[i]) - double(B.Pixels[i]);
      Sum += D * D;
      ++N;
    }
  return Sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (Sum / double(N)));
}

// Decodes JPEG data with Pillow, all in one go.
std::vector<TRGBAImage> PillowDecode(const std::vector<std::vector<uint8_t>>& Files) {
  kwtest::TTempDir Tmp;
  std::vector<std::filesystem::path> Paths;
  for (size_t i = 0; i < Files.size(); ++i) {
    Paths.push_back(Tmp / (std::to_string(i) + ".jpg"));
    kwtest::WriteFileBytes(Paths.back(), Files[i]);
  }
  auto Decoded = kwtest::DecodeAllWithPillow(Paths);
  std::vector<TRGBAImage> Result;
  for (const auto& P : Paths) Result.push_back(Decoded[P]);
  return Result;
}

// A 64 x 48 picture: a red block of one coding unit in the top-left corner, smooth gradients
// elsewhere.
TBitmap TestPicture() {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(64, 48);
  for (int y = 0; y < 48; ++y) {
    uint8_t* P = B.ScanLine(y);
    for (int x = 0; x < 64; ++x, P += 3) {
      if (x < 16 && y < 16) P[0] = 0, P[1] = 0, P[2] = 255;
      else P[0] = uint8_t(y * 5), P[1] = uint8_t(x * 3), P[2] = uint8_t(128 + x - y);
    }
  }
  return B;
}

}  // namespace

// Every sample JPEG file, loaded through the registry as a run loads it, gives Pillow's pixels.
// Pillow uses libjpeg too, with the same accurate DCT, so the pixels agree exactly; the
// tolerance of 2 leaves room for another libjpeg build's IDCT and colour conversion rounding.
TEST(JPEGImage, SampleFilesDecodeLikePillow) {
  std::vector<std::filesystem::path> Files = kwtest::TestDataFiles("jpeg");
  Files.push_back(kwtest::Fixture("jpeg/cmyk-adobe.jpg"));  // CMYK without the YCCK transform
  std::erase_if(Files, [](const auto& F) { return F.extension() != ".jpg"; });
  auto Pillow = kwtest::DecodeAllWithPillow(Files);
  for (const auto& File : Files) {
    SCOPED_TRACE(File.filename().string());
    TBitmap B;
    std::string Reason;
    ASSERT_TRUE(LoadPictureIntoBitmap(File, B, &Reason)) << Reason;
    const bool Grey = File.filename().string().find("gray") != std::string::npos;
    if (Grey) {
      EXPECT_EQ(B.PixelFormat(), pf8bit);
      EXPECT_EQ(B.Palette(), GreyPalette());
    } else {
      EXPECT_EQ(B.PixelFormat(), pf24bit);
    }
    ASSERT_TRUE(Pillow.count(File));
    const TRGBAImage Ours = kwtest::ToRGBA(B), &Theirs = Pillow[File];
    ASSERT_EQ(kwtest::CountDifferences(Ours, Theirs, 2), 0) << "largest difference " << MaxDifference(Ours, Theirs);
  }
}

// The CMYK (YCCK) sample and its RGB twin show the same picture: the inverted Adobe inks are
// turned the right way round.
TEST(JPEGImage, CMYKFileHasTheColoursOfItsRGBTwin) {
  TBitmap Cmyk = Decode(kwtest::ReadFileBytes(kwtest::TestData("jpeg/pil_sample_cmyk.jpg")));
  TBitmap Rgb = Decode(kwtest::ReadFileBytes(kwtest::TestData("jpeg/pil_sample_rgb.jpg")));
  EXPECT_GT(PSNR(kwtest::ToRGBA(Cmyk), kwtest::ToRGBA(Rgb)), 25.0);
}

TEST(JPEGImage, HeaderIsReadOnLoad) {
  TJPEGImage J;
  J.LoadFromFile(kwtest::TestData("jpeg/hopper_gray.jpg"));
  EXPECT_EQ(J.Width(), 128);
  EXPECT_EQ(J.Height(), 128);
  EXPECT_TRUE(J.Grayscale());
}

// The first scan of a progressive file followed by the end marker: a whole file that sends only
// the DC coefficients.
std::vector<uint8_t> FirstScanOnly(const std::vector<uint8_t>& Progressive) {
  int SOS = 0;
  for (size_t i = 0; i + 1 < Progressive.size(); ++i)
    if (Progressive[i] == 0xFF && Progressive[i + 1] == 0xDA && ++SOS == 2) {
      std::vector<uint8_t> R(Progressive.begin(), Progressive.begin() + long(i));
      R.push_back(0xFF), R.push_back(0xD9);
      return R;
    }
  return {};
}

// Block smoothing changes what a file without AC coefficients decodes to; switching it drops
// the decoded picture so that the next use decodes again.
TEST(JPEGImage, SmoothingFlagReachesTheDecoder) {
  TJPEGImage J;
  J.Assign(TestPicture());
  J.SetProgressiveEncoding(true);
  const std::vector<uint8_t> Bytes = FirstScanOnly(J.Data());
  TRGBAImage Smooth = kwtest::ToRGBA(Decode(Bytes, true)), Blocky = kwtest::ToRGBA(Decode(Bytes, false));
  EXPECT_GT(kwtest::CountDifferences(Smooth, Blocky), 0);

  // The image keeps the assigned bitmap until the smoothing flag changes; then it shows the
  // decoded data with its artefacts.
  TMemoryStream S(Bytes);
  J.LoadFromStream(S);
  TBitmap First, Second;
  First.Assign(J);
  J.SetSmoothing(false);
  Second.Assign(J);
  EXPECT_EQ(kwtest::CountDifferences(kwtest::ToRGBA(First), Smooth), 0);
  EXPECT_EQ(kwtest::CountDifferences(kwtest::ToRGBA(Second), Blocky), 0);
}

// After a bitmap is assigned, the image shows that bitmap until the smoothing flag changes; then
// it shows the decoded data with its artefacts (the compression dialog relies on this).
TEST(JPEGImage, SmoothingSwitchShowsTheCompressedPicture) {
  TJPEGImage J;
  J.Assign(TestPicture());
  J.SetCompressionQuality(5);
  J.Compress();
  TBitmap Before, After;
  Before.Assign(J);
  EXPECT_EQ(kwtest::CountDifferences(kwtest::ToRGBA(Before), kwtest::ToRGBA(TestPicture())), 0);
  J.SetSmoothing(!J.Smoothing());
  After.Assign(J);
  EXPECT_EQ(kwtest::CountDifferences(kwtest::ToRGBA(After), kwtest::ToRGBA(Decode(J.Data()))), 0);
  EXPECT_GT(kwtest::CountDifferences(kwtest::ToRGBA(After), kwtest::ToRGBA(TestPicture()), 8), 0);
}

TEST(JPEGImage, DamagedFilesRaise) {
  const std::vector<uint8_t> Good = kwtest::ReadFileBytes(kwtest::TestData("jpeg/hopper.jpg"));
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  };
  std::vector<TCase> Cases = {
      {"empty", {}, "Empty input file"},
      {"not a JPEG", {'B', 'M', 0, 0, 0, 0}, "Not a JPEG file"},
      {"only SOI", {0xFF, 0xD8}, "JPEG-Fehler #"},
      {"cut in the coded data", std::vector<uint8_t>(Good.begin(), Good.begin() + Good.size() / 2), "premature end"},
  };
  // The file with another frame size in its (baseline) frame header.
  auto WithSize = [&Good](int Width, int Height) {
    std::vector<uint8_t> B = Good;
    for (size_t i = 2; i + 9 < B.size(); ++i)
      if (B[i] == 0xFF && B[i + 1] == 0xC0) {
        B[i + 5] = uint8_t(Height >> 8), B[i + 6] = uint8_t(Height), B[i + 7] = uint8_t(Width >> 8), B[i + 8] = uint8_t(Width);
        break;
      }
    return B;
  };
  // Refused before anything of that size exists.
  Cases.push_back({"huge frame", WithSize(60000, 60000), "too large"});
  // 192 MB of pixels from 6 KB of data: too short to be whole.
  Cases.push_back({"large frame, little data", WithSize(8000, 8000), "Premature end of JPEG file"});
  Cases.push_back({"zero width", WithSize(0, 128), "JPEG-Fehler #"});
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    try {
      Decode(C.Bytes);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << E.what();
    }
  }
}

// Every prefix of a sequential and of a progressive file either decodes or raises; a prefix that
// lacks coded data raises. Only the end marker and at most the last data byte may be missing.
TEST(JPEGImage, EveryPrefixDecodesOrRaises) {
  TJPEGImage P;
  P.Assign(TestPicture());
  P.SetProgressiveEncoding(true);
  const std::vector<std::vector<uint8_t>> Files = {kwtest::ReadFileBytes(kwtest::TestData("jpeg/hopper.jpg")),
                                                   P.Data()};
  for (const auto& Full : Files) {
    size_t Decoded = 0;
    for (size_t Len = 0; Len < Full.size(); Len += (Len + 40 < Full.size() ? 7 : 1)) {
      std::vector<uint8_t> Prefix(Full.begin(), Full.begin() + Len);
      try {
        Decode(Prefix);
        EXPECT_GE(Len + 3, Full.size()) << "a prefix of " << Len << " of " << Full.size() << " bytes decoded";
        ++Decoded;
      } catch (const Exception&) {
      }
    }
    EXPECT_GT(Decoded, 0u);  // the file without its end marker still decodes
  }
}

TEST(JPEGImage, QuantisationTablesFollowTheQuality) {
  for (int Quality : {0, 1, 25, 50, 75, 90, 100}) {
    SCOPED_TRACE(Quality);
    TJPEGImage J;
    J.Assign(TestPicture());
    J.SetCompressionQuality(Quality);
    const kwtest::TJpegFacts F = InspectJpeg(J.Data());
    ASSERT_EQ(F.Tables.size(), 2u);
    EXPECT_EQ(F.Tables[0], kwtest::LuminanceTable(Quality));  // quality 0 compresses like 1
    EXPECT_EQ(F.FrameMarker, 0xC0);
    EXPECT_TRUE(F.JFIF);
  }
}

TEST(JPEGImage, ProgressiveFilesHaveAProgressiveFrame) {
  TJPEGImage J;
  J.Assign(TestPicture());
  J.SetProgressiveEncoding(true);
  EXPECT_EQ(InspectJpeg(J.Data()).FrameMarker, 0xC2);
  J.SetProgressiveEncoding(false);
  EXPECT_EQ(InspectJpeg(J.Data()).FrameMarker, 0xC0);
}

// Pixels of every format go in with their colours: red stays red.
TEST(JPEGImage, EveryPixelFormatCompressesWithItsColours) {
  const TPixelFormat Formats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
  std::vector<TBitmap> Sources;
  std::vector<std::vector<uint8_t>> Files;
  for (TPixelFormat Format : Formats) {
    TBitmap B = TestPicture();
    B.SetPixelFormat(Format);
    TJPEGImage J;
    J.Assign(B);
    J.SetCompressionQuality(100);
    Files.push_back(J.Data());
    Sources.push_back(std::move(B));
  }
  const std::vector<TRGBAImage> Decoded = PillowDecode(Files);
  for (size_t i = 0; i < Sources.size(); ++i) {
    SCOPED_TRACE(int(Formats[i]));
    EXPECT_GT(PSNR(Decoded[i], kwtest::ToRGBA(Sources[i])), 30.0);
    if (Formats[i] == pf1bit) continue;  // black and white only
    const uint8_t* Red = Decoded[i].At(5, 5);
    EXPECT_GT(Red[0], 200);
    EXPECT_LT(Red[1], 40);
    EXPECT_LT(Red[2], 40);
  }
}

// Fidelity of a photograph through our compression and Pillow's decoding.
TEST(JPEGImage, CompressedPhotoIsCloseToItsSource) {
  TBitmap Source = Decode(kwtest::ReadFileBytes(kwtest::TestData("jpeg/hopper.jpg")));
  const TRGBAImage Original = kwtest::ToRGBA(Source);
  const struct {
    int Quality;
    double MinPSNR;
  } Cases[] = {{50, 27.0}, {75, 29.5}, {90, 38.0}};
  std::vector<std::vector<uint8_t>> Files;
  for (const auto& C : Cases) {
    TJPEGImage J;
    J.SetCompressionQuality(C.Quality);
    J.Assign(Source);
    Files.push_back(J.Data());
  }
  const std::vector<TRGBAImage> Decoded = PillowDecode(Files);
  for (size_t i = 0; i < Files.size(); ++i) {
    const double Value = PSNR(Decoded[i], Original);
    RecordProperty("PSNR_q" + std::to_string(Cases[i].Quality), std::to_string(Value));
    std::printf("quality %d: %zu bytes, PSNR %.2f dB\n", Cases[i].Quality, Files[i].size(), Value);
    EXPECT_GT(Value, Cases[i].MinPSNR) << "quality " << Cases[i].Quality;
  }
}

TEST(JPEGImage, EmptyImageCannotBeSavedAndLeavesTheTargetAlone) {
  kwtest::TTempDir Tmp;
  kwtest::WriteFileBytes(Tmp / "old.jpg", {1, 2, 3});
  TJPEGImage J;
  J.Assign(TBitmap());
  EXPECT_THROW(J.SaveToFile(Tmp / "old.jpg"), Exception);
  EXPECT_EQ(kwtest::ReadFileBytes(Tmp / "old.jpg"), (std::vector<uint8_t>{1, 2, 3}));
  J.Assign(TestPicture());
  J.SaveToFile(Tmp / "old.jpg");
  EXPECT_EQ(kwtest::ReadFileBytes(Tmp / "old.jpg"), J.Data());
}
