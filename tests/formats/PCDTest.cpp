#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "formats/FormatReaders.h"
#include "formats/GeneratedPictures.h"
#include "formats/PCDGraphic.h"
#include "picture/Picture.h"
#include "platform/Exceptions.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;

namespace {
constexpr int W = 768, H = 512;
constexpr size_t kData = 196608, kOrientation = 194635;

uint8_t Convert(double V) { return uint8_t(std::clamp(std::nearbyint(V), 0.0, 255.0)); }

// The stored pixel (y, x) of a pack as red, green, blue: luma of line y, the chroma of its 2 x 2
// block, interpolated across to the right-hand block and down to the next line pair (the last
// pair has none and uses its own), then the Photo CD conversion.
std::array<uint8_t, 3> Expected(const std::vector<uint8_t>& Pack, int y, int x) {
  const size_t Pair = kData + size_t(y / 2) * 3 * W;
  const size_t Next = y / 2 + 1 < H / 2 ? Pair + 3 * W : Pair;
  const int c = x / 2, c1 = std::min(c + 1, W / 2 - 1);
  auto Chroma = [&](size_t Part) {
    const int C0 = Pack[Pair + Part + c], C1 = Pack[Pair + Part + c1];
    const int N0 = Pack[Next + Part + c], N1 = Pack[Next + Part + c1];
    if (y % 2 == 0) return x % 2 == 0 ? C0 : (C0 + C1) / 2;
    return x % 2 == 0 ? (C0 + N0) / 2 : (C0 + C1 + N0 + N1) / 4;
  };
  const int L = Pack[Pair + size_t(y % 2) * W + x];
  const int U = Chroma(2 * W), V = Chroma(2 * W + W / 2);
  return {Convert(1.3584 * L + 1.8215 * (V - 137)),
          Convert(1.3584 * L - 0.9271435 * (V - 137) - 0.4302726 * (U - 156)),
          Convert(1.3584 * L + 2.2179 * (U - 156))};
}

// A pack with neutral chroma and white luma (255), orientation Code.
std::vector<uint8_t> Pack(int Code) {
  std::vector<uint8_t> P(kData + size_t(H / 2) * 3 * W, 0);
  std::memcpy(&P[2048], "PCD_IPI", 7);
  P[kOrientation] = uint8_t(Code | 0xFC);  // only the low two bits count
  for (int p = 0; p < H / 2; ++p) {
    uint8_t* Pair = &P[kData + size_t(p) * 3 * W];
    std::memset(Pair, 255, 2 * W);
    std::memset(Pair + 2 * W, 156, W / 2);
    std::memset(Pair + 2 * W + W / 2, 137, W / 2);
  }
  return P;
}
}  // namespace

TEST(PCDGraphic, SampleFileFollowsTheFormulas) {
  RegisterAllFormats();
  const auto File = TestData("pcd/hopper.pcd");
  const auto Bytes = ReadFileBytes(File);
  TBitmap Bitmap;
  std::string Reason;
  ASSERT_TRUE(LoadPictureIntoBitmap(File, Bitmap, &Reason)) << Reason;
  ASSERT_EQ(Bytes[kOrientation] & 3, 0);
  ASSERT_EQ(Bitmap.PixelFormat(), pf24bit);
  ASSERT_EQ(Bitmap.Width(), W);
  ASSERT_EQ(Bitmap.Height(), H);
  int Wrong = 0;
  for (int y = 0; y < H; ++y) {
    const uint8_t* Row = Bitmap.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      auto RGB = Expected(Bytes, y, x);
      Wrong += Row[3 * x + 2] != RGB[0] || Row[3 * x + 1] != RGB[1] || Row[3 * x] != RGB[2];
    }
  }
  EXPECT_EQ(Wrong, 0);
}

TEST(PCDGraphic, OrientationCodes) {
  struct Case {
    int Code, Width, Height;
    int Row00, Col00, Row01, Col01, Row10, Col10;  // where stored (0,0), (0,1) and (1,0) go
  };
  const Case Cases[] = {
      {0, W, H, 0, 0, 0, 1, 1, 0},
      {1, H, W, W - 1, 0, W - 2, 0, W - 1, 1},
      {2, W, H, H - 1, 0, H - 1, 1, H - 2, 0},
      {3, H, W, 0, 0, 1, 0, 0, 1},
  };
  for (const Case& C : Cases) {
    auto P = Pack(C.Code);
    P[kData] = 100;         // (0, 0): 1.3584 * 100 = 135.84 -> 136
    P[kData + 1] = 0;       // (0, 1): black
    P[kData + W] = 50;      // (1, 0): 67.92 -> 68
    auto G = LoadOrThrow<TPCDGraphic>(P);
    ASSERT_EQ(G.Width(), C.Width) << C.Code;
    ASSERT_EQ(G.Height(), C.Height) << C.Code;
    auto Grey = [&](int Row, int Col) { return G.ScanLine(Row)[3 * Col]; };
    EXPECT_EQ(Grey(C.Row00, C.Col00), 136) << C.Code;
    EXPECT_EQ(Grey(C.Row01, C.Col01), 0) << C.Code;
    EXPECT_EQ(Grey(C.Row10, C.Col10), 68) << C.Code;
    EXPECT_EQ(Grey(C.Height - 1 - C.Row00, C.Width - 1 - C.Col00), 255) << C.Code;  // clamped 346.392
  }
}

TEST(PCDGraphic, ChromaOfTheLastPairAndTheRightEdge) {
  auto P = Pack(0);
  uint8_t* Last = &P[kData + size_t(H / 2 - 1) * 3 * W];
  std::memset(Last, 50, 2 * W);
  std::memset(Last - 3 * W, 50, 2 * W);  // pair 254
  std::memset(Last + 2 * W, 200, W / 2);  // blue difference +44 in the last pair only
  uint8_t* First = &P[kData];
  First[2 * W + W / 2 - 1] = 180;         // the rightmost blue-difference sample of pair 0
  auto G = LoadOrThrow<TPCDGraphic>(P);
  // Line 511 averages the last pair's chroma with itself: 200, as on line 510.
  for (int Row : {H - 2, H - 1}) {
    const uint8_t* Px = G.ScanLine(Row);
    EXPECT_EQ(Px[0], 166) << Row;  // 67.92 + 2.2179 * 44 = 165.51
    EXPECT_EQ(Px[1], 49) << Row;   // 67.92 - 0.4302726 * 44 = 48.99
    EXPECT_EQ(Px[2], 68) << Row;
  }
  // Line 509 averages pair 254 (156) with pair 255 (200): 178; line 508 has pair 254's own 156.
  EXPECT_EQ(G.ScanLine(H - 3)[0], 117);  // 67.92 + 2.2179 * 22 = 116.71
  EXPECT_EQ(G.ScanLine(H - 3)[1], 58);   // 67.92 - 0.4302726 * 22 = 58.45
  EXPECT_EQ(G.ScanLine(H - 4)[0], 68);
  // The rightmost odd column averages the last sample with itself: 180 - 156 = 24 for both.
  EXPECT_EQ(G.ScanLine(0)[3 * (W - 1)], 255);
  auto Dark = Pack(0);
  std::memset(&Dark[kData], 0, W);
  Dark[kData + 2 * W + W / 2 - 1] = 180;
  Dark[kData + 2 * W + W / 2 - 2] = 160;
  auto D = LoadOrThrow<TPCDGraphic>(Dark);
  EXPECT_EQ(D.ScanLine(0)[3 * (W - 1)], 53);  // 2.2179 * 24 = 53.23
  EXPECT_EQ(D.ScanLine(0)[3 * (W - 2)], 53);
  EXPECT_EQ(D.ScanLine(0)[3 * (W - 3)], 31);  // (160 + 180) / 2 = 170: 2.2179 * 14 = 31.05
}

TEST(PCDGraphic, WrongAndShortPacksAreRefused) {
  auto P = Pack(0);
  P[2048] = 'X';
  EXPECT_EQ(LoadError<TPCDGraphic>(P), "PCD: wrong image format.");
  auto Short = Pack(0);
  Short.pop_back();
  EXPECT_THROW(LoadOrThrow<TPCDGraphic>(Short), EReadError);
  // Cut before the signature, the orientation byte, the first line pair and the last byte.
  const auto Sample = ReadFileBytes(TestData("pcd/hopper.pcd"));
  for (size_t Length : {size_t(0), size_t(2054), size_t(194635), kData, kData + 3 * W - 1, size_t(786431)})
    EXPECT_THROW(LoadOrThrow<TPCDGraphic>(std::vector<uint8_t>(Sample.begin(), Sample.begin() + std::ptrdiff_t(Length))),
                 EReadError)
        << Length;
}
