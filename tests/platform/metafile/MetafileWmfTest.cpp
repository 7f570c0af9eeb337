// WMF records written by the test (parameters last argument first, as the format stores them),
// checked at a few pixels each. The placeable box is 96 units at 96 units per inch.
#include <gtest/gtest.h>

#include "MetafileTestWriter.h"

using namespace kwtest;

namespace {

enum : uint16_t {
  SETBKMODE = 0x0102, SETPOLYFILLMODE = 0x0106, SETTEXTALIGN = 0x012E, SELECTOBJECT = 0x012D,
  DELETEOBJECT = 0x01F0, SETTEXTCOLOR = 0x0209, SETWINDOWORG = 0x020B, SETWINDOWEXT = 0x020C,
  CREATEPENINDIRECT = 0x02FA, CREATEFONTINDIRECT = 0x02FB, CREATEBRUSHINDIRECT = 0x02FC, RECTANGLE = 0x041B,
  INTERSECTCLIPRECT = 0x0416, TEXTOUT = 0x0521, POLYPOLYGON = 0x0538, PIE = 0x081A, DIBSTRETCHBLT = 0x0B41,
  STRETCHDIB = 0x0F43, CREATEPALETTE = 0x00F7
};
constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;

void Brush(TWmfWriter& W, uint32_t ColorRef) { W.Rec(CREATEBRUSHINDIRECT, {0, int(ColorRef & 0xFFFF), int(ColorRef >> 16), 0}); }
void NullPen(TWmfWriter& W) { W.Rec(CREATEPENINDIRECT, {5, 0, 0, 0, 0}); }

}  // namespace

TEST(MetafileWmf, PlaceableBoxGivesSizeAndWindowMapsOntoIt) {
  TWmfWriter W(192, 96);
  Brush(W, Rgb(255, 0, 0));
  NullPen(W);
  // Window (1000,1000)-(3000,2000) onto the 192 x 96 picture: (1000,1000)-(2000,1500) is the
  // top-left quarter.
  W.Rec(SELECTOBJECT, {0}).Rec(SELECTOBJECT, {1}).Rec(SETWINDOWORG, {1000, 1000}).Rec(SETWINDOWEXT, {1000, 2000});
  W.Rec(RECTANGLE, {1500, 2000, 1000, 1000});
  TRGBAImage I = Render(W.Finish());
  ASSERT_EQ(I.Width, 192);
  ASSERT_EQ(I.Height, 96);
  EXPECT_EQ(PixelAt(I, 48, 24), kRed);
  EXPECT_EQ(PixelAt(I, 100, 24), kWhite);
  EXPECT_EQ(PixelAt(I, 48, 52), kWhite);
}

TEST(MetafileWmf, PlainFileIsSizedFromItsWindowInItsMappingMode) {
  enum : uint16_t { SETMAPMODE = 0x0103, SETVIEWPORTEXT = 0x020E };
  struct TCase {
    const char* Name;
    std::vector<std::pair<uint16_t, std::vector<int>>> Records;
    int Width, Height;
  };
  const TCase Cases[] = {
      {"pixels", {{SETWINDOWEXT, {30, 50}}}, 50, 30},
      {"0.1 mm", {{SETMAPMODE, {2}}, {SETWINDOWEXT, {508, 254}}}, 96, 192},
      // The mode set after the window still holds when the drawing starts.
      {"twips, mode after the window", {{SETWINDOWORG, {0, 0}}, {SETWINDOWEXT, {1440, 2880}}, {SETMAPMODE, {6}}}, 192, 96},
      {"free mode with a viewport", {{SETMAPMODE, {8}}, {SETWINDOWEXT, {1000, 1000}}, {SETVIEWPORTEXT, {40, 80}}}, 80, 40},
  };
  for (const TCase& C : Cases) {
    TWmfWriter W;
    Brush(W, Rgb(255, 0, 0));
    W.Rec(SELECTOBJECT, {0});
    for (const auto& [Fn, Words] : C.Records) {
      std::vector<uint8_t> B;
      for (int V : Words) Put16(B, uint32_t(V));
      W.Raw(Fn, B);
    }
    W.Rec(RECTANGLE, {30000, 30000, -30000, -30000});
    std::vector<uint8_t> Bytes = W.Finish();
    Bytes.erase(Bytes.begin(), Bytes.begin() + 22);  // without the placeable header
    TRGBAImage I = Render(Bytes);
    EXPECT_EQ(I.Width, C.Width) << C.Name;
    EXPECT_EQ(I.Height, C.Height) << C.Name;
    if (I.Width > 2) EXPECT_EQ(PixelAt(I, I.Width / 2, I.Height / 2), kRed) << C.Name;
  }
}

TEST(MetafileWmf, RegionsClipAndPaint) {
  enum : uint16_t { CREATEREGION = 0x06FF, SELECTCLIPREGION = 0x012C, FILLREGION = 0x0228 };
  // A region of one scan from (L,T) to (R,B).
  auto Region = [](int L, int T, int R, int B) {
    std::vector<uint8_t> W;
    for (int V : {0, 6, 0, 0, 34, 1, 2, L, T, R, B, 2, T, B, L, R, 2}) Put16(W, uint32_t(V));
    return W;
  };
  TWmfWriter W;
  Brush(W, Rgb(255, 0, 0));  // slot 0
  NullPen(W);                // slot 1
  W.Rec(SELECTOBJECT, {0}).Rec(SELECTOBJECT, {1});
  W.Raw(CREATEREGION, Region(50, 0, 96, 96));  // slot 2
  W.Raw(CREATEREGION, Region(0, 0, 20, 20));   // slot 3
  W.Rec(SELECTCLIPREGION, {2}).Rec(RECTANGLE, {96, 96, 0, 0});
  W.Rec(SELECTCLIPREGION, {0}).Rec(FILLREGION, {3, 0});  // no region: clipping ends
  W.Rec(DELETEOBJECT, {1}).Raw(CREATEREGION, Region(30, 60, 60, 90));  // slot 1 again
  W.Rec(0x0429, {1, 0, 4, 4});                  // FRAMEREGION: a border 4 units wide
  TRGBAImage I = Render(W.Finish());
  EXPECT_EQ(PixelAt(I, 31, 75), kRed);
  EXPECT_EQ(PixelAt(I, 45, 88), kRed);
  EXPECT_EQ(PixelAt(I, 45, 75), kWhite);
  EXPECT_EQ(PixelAt(I, 70, 50), kRed);
  EXPECT_EQ(PixelAt(I, 30, 50), kWhite);
  EXPECT_EQ(PixelAt(I, 10, 10), kRed);
  EXPECT_EQ(PixelAt(I, 30, 30), kWhite);
}

TEST(MetafileWmf, ObjectTableTakesTheLowestFreeSlot) {
  TWmfWriter W;
  Brush(W, Rgb(255, 0, 0));    // slot 0
  Brush(W, Rgb(0, 255, 0));    // slot 1
  W.Rec(CREATEPALETTE, {0x300, 0});  // slot 2: not drawn with, but it takes its place
  W.Rec(DELETEOBJECT, {0});
  Brush(W, Rgb(0, 0, 255));    // slot 0 again
  NullPen(W);                  // slot 3
  W.Rec(SELECTOBJECT, {3}).Rec(SELECTOBJECT, {0}).Rec(RECTANGLE, {96, 48, 0, 0});
  W.Rec(SELECTOBJECT, {1}).Rec(RECTANGLE, {96, 96, 0, 48});
  TRGBAImage I = Render(W.Finish());
  EXPECT_EQ(PixelAt(I, 20, 50), 0x0000FFu);
  EXPECT_EQ(PixelAt(I, 70, 50), 0x00FF00u);
}

TEST(MetafileWmf, PolyPolygonFillModesAndPies) {
  for (int Mode : {1, 2}) {
    TWmfWriter W;
    Brush(W, Rgb(255, 0, 0));
    NullPen(W);
    W.Rec(SELECTOBJECT, {0}).Rec(SELECTOBJECT, {1}).Rec(SETPOLYFILLMODE, {Mode});
    W.Rec(POLYPOLYGON, {2, 4, 4, 10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70, 30, 70});
    TRGBAImage I = Render(W.Finish());
    EXPECT_EQ(PixelAt(I, 20, 20), kRed);
    EXPECT_EQ(PixelAt(I, 50, 50), Mode == 1 ? kWhite : kRed) << "fill mode " << Mode;
  }
  TWmfWriter W;
  Brush(W, Rgb(255, 0, 0));
  NullPen(W);
  // Pie from the radial to the right to the one upwards: the top-right quarter.
  W.Rec(SELECTOBJECT, {0}).Rec(SELECTOBJECT, {1}).Rec(PIE, {0, 48, 48, 96, 96, 96, 0, 0});
  TRGBAImage I = Render(W.Finish());
  EXPECT_EQ(PixelAt(I, 70, 30), kRed);
  EXPECT_EQ(PixelAt(I, 30, 30), kWhite);
  EXPECT_EQ(PixelAt(I, 70, 70), kWhite);
}

TEST(MetafileWmf, ClipRectangle) {
  TWmfWriter W;
  Brush(W, Rgb(255, 0, 0));
  NullPen(W);
  W.Rec(SELECTOBJECT, {0}).Rec(SELECTOBJECT, {1}).Rec(INTERSECTCLIPRECT, {60, 60, 20, 20}).Rec(RECTANGLE, {96, 96, 0, 0});
  TRGBAImage I = Render(W.Finish());
  EXPECT_EQ(PixelAt(I, 40, 40), kRed);
  EXPECT_EQ(PixelAt(I, 10, 10), kWhite);
  EXPECT_EQ(PixelAt(I, 70, 70), kWhite);
}

TEST(MetafileWmf, PaletteIndexBitmapTakesTheSelectedPalette) {
  enum : uint16_t { SELECTPALETTE = 0x0234 };
  // rop, usage 1 (palette indexes), source height 1, width 2, y, x, destination 40 x 40 at (10,10)
  std::vector<uint8_t> Body;
  for (int V : {0x0020, 0x00CC, 1, 1, 2, 0, 0, 40, 40, 10, 10}) Put16(Body, uint32_t(V));
  for (uint32_t V : {40u, 2u, 1u}) Put32(Body, V);
  Put16(Body, 1), Put16(Body, 8);
  for (uint32_t V : {0u, 0u, 0u, 0u, 2u, 0u}) Put32(Body, V);
  Put16(Body, 1), Put16(Body, 0);             // colour table: palette entries 1 and 0
  Body.insert(Body.end(), {0, 1, 0, 0});       // one row: colours 0 and 1
  TWmfWriter W;
  W.Rec(CREATEPALETTE, {0x300, 2, 0x00FF, 0, 0, 0x00FF}).Rec(SELECTPALETTE, {0}).Raw(STRETCHDIB, Body);
  TRGBAImage I = Render(W.Finish());
  EXPECT_EQ(PixelAt(I, 20, 30), 0x0000FFu);
  EXPECT_EQ(PixelAt(I, 40, 30), kRed);
  EXPECT_EQ(PixelAt(I, 5, 5), kWhite);
}

TEST(MetafileWmf, StretchedBitmaps) {
  const std::vector<uint32_t> Px = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};  // top row red, green
  std::vector<uint8_t> Dib = Dib24(2, 2, Px);
  auto Words = [](std::initializer_list<int> W) {
    std::vector<uint8_t> B;
    for (int V : W) Put16(B, uint32_t(V));
    return B;
  };
  struct TCase {
    uint16_t Function;
    std::vector<uint8_t> Params;
  };
  const TCase Cases[] = {
      // rop, usage, source height, width, y, x, destination height, width, y, x
      {STRETCHDIB, Words({0x0020, 0x00CC, 0, 2, 2, 0, 0, 40, 40, 10, 10})},
      // rop, source height, width, y, x, destination height, width, y, x
      {DIBSTRETCHBLT, Words({0x0020, 0x00CC, 2, 2, 0, 0, 40, 40, 10, 10})},
  };
  for (const TCase& C : Cases) {
    std::vector<uint8_t> Body = C.Params;
    Body.insert(Body.end(), Dib.begin(), Dib.end());
    TWmfWriter W;
    W.Raw(C.Function, Body);
    TRGBAImage I = Render(W.Finish());
    EXPECT_EQ(PixelAt(I, 20, 20), 0xFF0000u) << C.Function;
    EXPECT_EQ(PixelAt(I, 40, 20), 0x00FF00u) << C.Function;
    EXPECT_EQ(PixelAt(I, 20, 40), 0x0000FFu) << C.Function;
    EXPECT_EQ(PixelAt(I, 40, 40), 0xFFFF00u) << C.Function;
    EXPECT_EQ(PixelAt(I, 55, 55), kWhite) << C.Function;
  }
}

namespace {

// Text "Größe" at (10, 60) on the baseline in a 30-unit Arial, from a WMF in the ANSI code
// page and from an EMF in UTF-16.
TRGBAImage WmfText(const std::string& Ansi) {
  TWmfWriter W(192, 96);
  std::vector<uint8_t> F;
  for (int V : {-30, 0, 0, 0, 400}) Put16(F, uint32_t(V));
  for (int i = 0; i < 8; ++i) F.push_back(0);
  for (char C : std::string("Arial")) F.push_back(uint8_t(C));
  F.push_back(0);
  W.Raw(CREATEFONTINDIRECT, F).Rec(SELECTOBJECT, {0}).Rec(SETBKMODE, {1}).Rec(SETTEXTALIGN, {24});
  std::vector<uint8_t> T;
  Put16(T, uint32_t(Ansi.size()));
  T.insert(T.end(), Ansi.begin(), Ansi.end());
  if (T.size() % 2) T.push_back(0);
  Put16(T, 60);
  Put16(T, 10);
  W.Raw(TEXTOUT, T);
  return Render(W.Finish());
}

TRGBAImage EmfText(const std::u16string& Text) {
  TEmfWriter W(192, 96);
  std::vector<uint8_t> F;
  for (int V : {1, -30, 0, 0, 0, 400, 0, 0}) Put32(F, uint32_t(V));
  for (size_t i = 0; i < 32; ++i) Put16(F, i < 5 ? u"Arial"[i] : 0);
  std::vector<uint8_t> T(16, 0);
  for (int V : {1, 0, 0, 10, 60, int(Text.size()), 76, 0, 0, 0, 0, 0, 0}) Put32(T, uint32_t(V));
  for (char16_t C : Text) Put16(T, C);
  while (T.size() % 4) T.push_back(0);
  W.Raw(82, F).Rec(37, {1}).Rec(18, {1}).Rec(22, {24}).Raw(84, T);
  return Render(W.Finish());
}

}  // namespace

TEST(MetafileWmf, TextInTheAnsiCodePage) {
  TRGBAImage Wmf = WmfText("Gr\xF6\xDF" "e \x80");
  TRGBAImage Emf = EmfText(u"Größe €");
  EXPECT_EQ(CountDifferences(Wmf, Emf), 0);
  EXPECT_GT(CountDifferences(Wmf, EmfText(u"Grosse E")), 0);
  int Ink = 0;
  for (int y = 0; y < Wmf.Height; ++y)
    for (int x = 0; x < Wmf.Width; ++x) Ink += Wmf.At(x, y)[0] < 100;
  EXPECT_GT(Ink, 200);
}
