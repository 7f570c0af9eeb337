/*
 * Checks two conversions against tables of expected results: bits per pixel to a pixel format, and
 * HSV to a TColor with red in the low byte, then green, then blue.
 */
#include <gtest/gtest.h>

#include "picture/BitmapTools.h"

using namespace kw;

TEST(BitsToPixelFormat, MapsBitsPerPixel) {
  const std::pair<uint32_t, TPixelFormat> Cases[] = {
      {1, pf1bit},    {4, pf4bit},     {8, pf8bit},     {15, pf15bit},      {16, pf16bit},
      {24, pf24bit},  {32, pf32bit},   {0, pfCustom},   {2, pfCustom},      {48, pfCustom},
      {0xFFFFFFFFu, pfCustom}};
  for (auto [Bits, Format] : Cases) EXPECT_EQ(BitsToPixelFormat(Bits), Format) << Bits;
}

TEST(HSVToColor, IntegerArithmetic) {
  struct Case {
    THSVColor In;
    TColor Out;
  };
  // Each division drops its remainder: for hue 45, 100*15/60 = 25 and 200*230/255 = 180, and blue
  // is 200*155/255 = 121.
  const Case Cases[] = {
      {{90, 255, 255}, 128 | 255 << 8},             // sector 1, f = 30: q = 128
      {{0, 255, 255}, 255},                         // pure red
      {{360, 255, 255}, 255},                       // 360 is 0
      {{120, 255, 255}, 255 << 8},                  // green
      {{240, 255, 255}, 255u << 16},                // blue
      {{300, 255, 255}, 255 | 255u << 16},          // magenta, sector 5
      {{45, 100, 200}, 200 | 180 << 8 | 121u << 16} // t = 200*(255-100*15/60)/255 = 180
  };
  for (const Case& C : Cases) EXPECT_EQ(HSVToColor(C.In), C.Out) << C.In.Hue;
  // Without saturation the hue has no effect, even at 720.
  for (int Hue : {0, 59, 200, 359, 720}) EXPECT_EQ(HSVToColor({Hue, 0, 200}), 200u | 200u << 8 | 200u << 16);
}
