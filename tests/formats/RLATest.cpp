#include <gtest/gtest.h>

#include <functional>

#include "formats/GeneratedPictures.h"
#include "formats/RLAGraphic.h"
#include "platform/Exceptions.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;

TEST(RLAGraphic, GeneratedFiles) {
  const std::pair<const char*, TPixelFormat> Cases[] = {
      {"rgb_up.rla", pf24bit},      // bottom 0, top 6: stored bottom row first; runs and literals of 128
      {"rgba_down.rpf", pf32bit},   // bottom 8, top 0: stored top row first; matte as alpha
      {"rgb4.rla", pf24bit},        // four colour channels, no matte
      {"shuffled.rla", pf32bit}};   // lines stored out of order, found through the offset table
  for (auto [Name, Format] : Cases) ExpectGeneratedPicture(LegacyPictures() / Name, Format);
}

namespace {
void Put16(std::vector<uint8_t>& F, size_t At, int V) { F[At] = uint8_t(V >> 8), F[At + 1] = uint8_t(V); }

// A 1 x 2 picture: line 0 is red 10, green 20, blue 30, matte 40; line 1 is 11, 21, 31, 41.
// Each channel is one run packet (count 0: one copy).
std::vector<uint8_t> TinyRLA(int Bottom, int Top, int Colour, int Matte) {
  std::vector<uint8_t> F(740, 0);
  Put16(F, 10, 0);  // active window left 0, right 0
  Put16(F, 12, Bottom);
  Put16(F, 14, Top);
  Put16(F, 20, Colour);
  Put16(F, 22, Matte);
  const int Channels = Matte ? 4 : 3;
  const uint32_t Line = 4 * Channels;
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t Offset = 748 + i * Line;
    F.insert(F.end(), {uint8_t(Offset >> 24), uint8_t(Offset >> 16), uint8_t(Offset >> 8), uint8_t(Offset)});
  }
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < Channels; ++c) F.insert(F.end(), {0, 2, 0, uint8_t(10 * (c + 1) + i)});
  return F;
}
}  // namespace

TEST(RLAGraphic, RowOrderAndMatte) {
  // Bottom 0 < top 1: the first stored line is the bottom row.
  auto Up = LoadOrThrow<TRLAGraphic>(TinyRLA(0, 1, 3, 0));
  ASSERT_EQ(Up.PixelFormat(), pf24bit);
  ASSERT_EQ(Up.Height(), 2);
  EXPECT_EQ(Up.ScanLine(1)[2], 10);  // red of stored line 0
  EXPECT_EQ(Up.ScanLine(0)[2], 11);
  // Bottom 1 > top 0: stored in row order; the matte is the fourth byte.
  auto Down = LoadOrThrow<TRLAGraphic>(TinyRLA(1, 0, 3, 1));
  ASSERT_EQ(Down.PixelFormat(), pf32bit);
  const uint8_t* P = Down.ScanLine(0);
  EXPECT_EQ(P[0], 30);
  EXPECT_EQ(P[1], 20);
  EXPECT_EQ(P[2], 10);
  EXPECT_EQ(P[3], 40);
  EXPECT_EQ(Down.ScanLine(1)[3], 41);
}

TEST(RLAGraphic, BrokenFilesAreRefused) {
  struct Case {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Patch;
    const char* Message;
  };
  const Case Cases[] = {
      {"two colour channels", [](auto& F) { Put16(F, 20, 2); }, "RLA: image must be RGB(A)."},
      {"five colour channels", [](auto& F) { Put16(F, 20, 5); }, "RLA: image must be RGB(A)."},
      {"right before left", [](auto& F) { Put16(F, 8, 5); }, "RLA: invalid active window."},
      {"offset past the end", [](auto& F) { F[740] = 0x7F; }, "RLA: a line offset lies outside the file."},
      // width 1: the packed buffer holds 2 bytes
      {"channel count larger than the buffer", [](auto& F) { Put16(F, 748, 3); F.push_back(0); },
       "RLA: channel data larger than the line."},
      {"run past the width", [](auto& F) { F[750] = 1; }, "RLA: a line expands past the picture width."},
  };
  for (const Case& C : Cases) {
    auto F = TinyRLA(1, 0, 3, 1);
    C.Patch(F);
    EXPECT_EQ(LoadError<TRLAGraphic>(F), C.Message) << C.Name;
  }
  // Every prefix up to 4096 bytes and about 250 longer ones are refused.
  const auto File = ReadFileBytes(LegacyPictures() / "rgb_up.rla");
  ExpectDamageRefusedCleanly<TRLAGraphic>(
      File, {.DenseUpTo = 4096, .SparseStep = File.size() / 251 + 1, .PrefixesRefused = true});
}
