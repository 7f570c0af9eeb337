// EMF records written by the test, checked at a few pixels each. One logical unit is one pixel
// unless a record changes the mapping.
#include <gtest/gtest.h>

#include <QFont>
#include <QRawFont>
#include <array>

#include "MetafileTestWriter.h"
#include "platform/Exceptions.h"

using namespace kwtest;

namespace {

enum : uint32_t {
  POLYGON16 = 86, POLYLINETO16 = 89, SETWINDOWEXTEX = 9, SETWINDOWORGEX = 10, SETVIEWPORTEXTEX = 11,
  SETVIEWPORTORGEX = 12, SETMAPMODE = 17, SETBKMODE = 18, SETPOLYFILLMODE = 19, SETROP2 = 20, SETTEXTALIGN = 22,
  SETTEXTCOLOR = 24, SETBKCOLOR = 25, MOVETOEX = 27, EXCLUDECLIPRECT = 29, INTERSECTCLIPRECT = 30, SAVEDC = 33,
  RESTOREDC = 34, SETWORLDTRANSFORM = 35, MODIFYWORLDTRANSFORM = 36, SELECTOBJECT = 37, CREATEPEN = 38,
  CREATEBRUSHINDIRECT = 39, ELLIPSE = 42, RECTANGLE = 43, CHORD = 46, PIE = 47, LINETO = 54,
  SETARCDIRECTION = 57, BEGINPATH = 59, ENDPATH = 60, CLOSEFIGURE = 61, FILLPATH = 62, EXTSELECTCLIPRGN = 75, BITBLT = 76,
  STRETCHDIBITS = 81, EXTCREATEFONTINDIRECTW = 82, EXTTEXTOUTW = 84, EXTCREATEPEN = 95
};
constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF, kBlue = 0x0000FF, kBlack = 0;
constexpr uint32_t kNullPen = 0x80000008, kBlackBrush = 0x80000004;

// A writer with a red brush and no pen selected.
TEmfWriter RedFill() {
  TEmfWriter W;
  W.Rec(CREATEBRUSHINDIRECT, {1, 0, Rgb(255, 0, 0), 0}).Rec(SELECTOBJECT, {1}).Rec(SELECTOBJECT, {kNullPen});
  return W;
}

std::vector<uint8_t> Floats(std::initializer_list<float> F, std::initializer_list<uint32_t> Tail = {}) {
  std::vector<uint8_t> B;
  for (float V : F) PutF(B, V);
  for (uint32_t V : Tail) Put32(B, V);
  return B;
}

std::vector<uint8_t> Poly16(std::initializer_list<std::pair<int, int>> Pts) {
  std::vector<uint8_t> B(16, 0);
  Put32(B, uint32_t(Pts.size()));
  for (auto [X, Y] : Pts) Put16(B, uint32_t(X)), Put16(B, uint32_t(Y));
  return B;
}

struct TPixel {
  int X, Y;
  uint32_t Rgb;
};

void ExpectPixels(const TRGBAImage& I, std::initializer_list<TPixel> Px, const std::string& Case) {
  for (const TPixel& P : Px)
    EXPECT_EQ(PixelAt(I, P.X, P.Y), P.Rgb) << Case << " at " << P.X << "," << P.Y;
}

}  // namespace

TEST(MetafileEmf, HeaderGivesSizeAt96PixelsPerInch) {
  TRGBAImage I = Render(TEmfWriter(192, 48).Finish());
  EXPECT_EQ(I.Width, 192);
  EXPECT_EQ(I.Height, 48);
  EXPECT_EQ(PixelAt(I, 5, 5), kWhite);
}

TEST(MetafileEmf, MappingModesAndTransforms) {
  struct TCase {
    const char* Name;
    TEmfWriter W;
    std::initializer_list<TPixel> Px;
  };
  // Rectangle (0,0)-(10,10) scaled by 2 and moved by (10,20): device (10,20)-(30,40).
  TCase World{"world transform", RedFill(), {{20, 30, kRed}, {35, 30, kWhite}, {20, 45, kWhite}, {5, 25, kWhite}}};
  World.W.Raw(SETWORLDTRANSFORM, Floats({2, 0, 0, 2, 10, 20})).Rec(RECTANGLE, {0, 0, 10, 10});
  // A translation, then a scale multiplied on the left (applied first): x * 2 + 10.
  TCase Modify{"modify world transform", RedFill(),
               {{15, 5, kRed}, {45, 5, kRed}, {5, 5, kWhite}, {55, 5, kWhite}, {30, 25, kWhite}}};
  Modify.W.Raw(MODIFYWORLDTRANSFORM, Floats({1, 0, 0, 1, 10, 0}, {4}))
      .Raw(MODIFYWORLDTRANSFORM, Floats({2, 0, 0, 2, 0, 0}, {2}))
      .Rec(RECTANGLE, {0, 0, 20, 10});
  // Window 500..1500 onto viewport 0..96: (500,500)-(1000,1000) lands on (0,0)-(48,48).
  TCase Aniso{"anisotropic window", RedFill(), {{24, 24, kRed}, {60, 60, kWhite}, {60, 24, kWhite}}};
  Aniso.W.Rec(SETMAPMODE, {8})
      .Rec(SETWINDOWORGEX, {500, 500})
      .Rec(SETWINDOWEXTEX, {1000, 1000})
      .Rec(SETVIEWPORTEXTEX, {96, 96})
      .Rec(RECTANGLE, {500, 500, 1000, 1000});
  // Tenths of a millimetre, y up from the viewport origin at the bottom: 12.7 mm is 48 pixels.
  TCase Metric{"lometric", RedFill(), {{24, 72, kRed}, {24, 24, kWhite}, {72, 72, kWhite}}};
  Metric.W.Rec(SETMAPMODE, {2}).Rec(SETVIEWPORTORGEX, {0, 96}).Rec(RECTANGLE, {0, 0, 127, 127});
  // A saved state brings the transform back.
  TCase Saved{"save and restore", RedFill(), {{10, 10, kRed}, {60, 10, kWhite}}};
  Saved.W.Rec(SAVEDC)
      .Raw(SETWORLDTRANSFORM, Floats({1, 0, 0, 1, 50, 0}))
      .Rec(RESTOREDC, {-1})
      .Rec(RECTANGLE, {0, 0, 20, 20});
  for (TCase* C : {&World, &Modify, &Aniso, &Metric, &Saved}) ExpectPixels(Render(C->W.Finish()), C->Px, C->Name);
}

TEST(MetafileEmf, PathFillRules) {
  for (int Mode : {1, 2}) {
    TEmfWriter W = RedFill();
    W.Rec(BEGINPATH)
        .Rec(MOVETOEX, {10, 10})
        .Raw(POLYLINETO16, Poly16({{90, 10}, {90, 90}, {10, 90}}))
        .Rec(CLOSEFIGURE)
        .Rec(MOVETOEX, {30, 30})
        .Raw(POLYLINETO16, Poly16({{70, 30}, {70, 70}, {30, 70}}))
        .Rec(CLOSEFIGURE)
        .Rec(ENDPATH)
        .Rec(SETPOLYFILLMODE, {Mode})
        .Rec(FILLPATH, {0, 0, 0, 0});
    TRGBAImage I = Render(W.Finish());
    // Alternate leaves the inner square empty; winding fills it (both squares turn the same way).
    ExpectPixels(I, {{20, 20, kRed}, {50, 50, Mode == 1 ? kWhite : kRed}, {95, 95, kWhite}},
                 Mode == 1 ? "alternate" : "winding");
  }
}

TEST(MetafileEmf, PenWidthsAndDashes) {
  TEmfWriter W;
  W.Rec(CREATEPEN, {1, 0, 9, 0, Rgb(0, 0, 255)})
      .Rec(SELECTOBJECT, {1})
      .Rec(MOVETOEX, {0, 50})
      .Rec(LINETO, {96, 50})
      // Geometric, flat ends, user dashes of 10 on and 10 off, 4 wide.
      .Rec(EXTCREATEPEN, {2, 0, 0, 0, 0, 0x10000 | 0x200 | 7, 4, 0, Rgb(0, 0, 255), 0, 2, 10, 10})
      .Rec(SELECTOBJECT, {2})
      .Rec(MOVETOEX, {0, 20})
      .Rec(LINETO, {96, 20});
  TRGBAImage I = Render(W.Finish());
  ExpectPixels(I, {{48, 46, kBlue}, {48, 53, kBlue}, {48, 42, kWhite}, {48, 58, kWhite}}, "9 wide");
  ExpectPixels(I, {{5, 20, kBlue}, {25, 20, kBlue}, {15, 20, kWhite}, {35, 20, kWhite}, {5, 24, kWhite}}, "dashes");
}

TEST(MetafileEmf, EllipsesPiesAndChords) {
  struct TCase {
    const char* Name;
    uint32_t Type;
    bool Clockwise;
    std::initializer_list<TPixel> Px;
  };
  // The radials run to the right (0 degrees) and up (90 degrees) from the centre (48,48).
  const TCase Cases[] = {
      {"pie", PIE, false, {{70, 30, kRed}, {30, 30, kWhite}, {30, 70, kWhite}, {70, 70, kWhite}}},
      {"pie clockwise", PIE, true, {{70, 30, kWhite}, {30, 30, kRed}, {30, 70, kRed}, {70, 70, kRed}}},
      {"chord", CHORD, false, {{80, 20, kRed}, {60, 30, kWhite}, {30, 70, kWhite}}},
      {"ellipse", ELLIPSE, false, {{48, 48, kRed}, {30, 70, kRed}, {3, 3, kWhite}, {92, 92, kWhite}}},
  };
  for (const TCase& C : Cases) {
    TEmfWriter W = RedFill();
    if (C.Clockwise) W.Rec(SETARCDIRECTION, {2});
    if (C.Type == ELLIPSE) W.Rec(ELLIPSE, {0, 0, 96, 96});
    else W.Rec(C.Type, {0, 0, 96, 96, 96, 48, 48, 0});
    ExpectPixels(Render(W.Finish()), C.Px, C.Name);
  }
}

TEST(MetafileEmf, ClipRectanglesAndRegions) {
  std::vector<uint8_t> Region;  // region data of one rectangle (50,0)-(96,96)
  for (uint32_t V : {32u, 1u, 1u, 16u, 50u, 0u, 96u, 96u}) Put32(Region, V);
  for (uint32_t V : {50u, 0u, 96u, 96u}) Put32(Region, V);
  std::vector<uint8_t> Select;
  Put32(Select, uint32_t(Region.size()));
  Put32(Select, 5);  // RGN_COPY
  Select.insert(Select.end(), Region.begin(), Region.end());

  TEmfWriter A = RedFill();
  A.Rec(INTERSECTCLIPRECT, {20, 20, 60, 60}).Rec(EXCLUDECLIPRECT, {30, 30, 40, 40}).Rec(RECTANGLE, {0, 0, 96, 96});
  ExpectPixels(Render(A.Finish()), {{50, 50, kRed}, {10, 10, kWhite}, {70, 70, kWhite}, {35, 35, kWhite}}, "rects");

  TEmfWriter B = RedFill();
  B.Rec(INTERSECTCLIPRECT, {0, 0, 10, 10}).Raw(EXTSELECTCLIPRGN, Select).Rec(RECTANGLE, {0, 0, 96, 48});
  B.Rec(EXTSELECTCLIPRGN, {0, 5}).Rec(RECTANGLE, {0, 60, 96, 96});  // no region: clipping ends
  ExpectPixels(Render(B.Finish()), {{70, 20, kRed}, {5, 5, kWhite}, {20, 20, kWhite}, {5, 80, kRed}}, "region");
}

TEST(MetafileEmf, ClipPathsRegionsAndRectanglesUnderTransforms) {
  enum : uint32_t { SELECTCLIPPATH = 67 };
  auto Region = [](std::vector<std::array<uint32_t, 4>> Rects) {
    std::vector<uint8_t> B;
    Put32(B, uint32_t(32 + Rects.size() * 16));
    Put32(B, 5);  // RGN_COPY
    for (uint32_t V : {32u, 1u, uint32_t(Rects.size()), uint32_t(Rects.size() * 16), 0u, 0u, 96u, 96u}) Put32(B, V);
    for (const auto& R : Rects)
      for (uint32_t V : R) Put32(B, V);
    return B;
  };
  struct TCase {
    const char* Name;
    TEmfWriter W;
    std::initializer_list<TPixel> Px;
  };
  // Thousands of rectangles in two corners: the clip is their union, not their bounding box.
  std::vector<std::array<uint32_t, 4>> Corners(5000, {0, 0, 10, 10});
  Corners.back() = {86, 86, 96, 96};
  TCase ManyRects{"region of many rectangles", RedFill(), {{5, 5, kRed}, {90, 90, kRed}, {48, 48, kWhite}, {20, 80, kWhite}}};
  ManyRects.W.Raw(EXTSELECTCLIPRGN, Region(Corners));
  // A path under a world transform: (0,0)-(20,20) scaled by 2 and moved by 10 is (10,10)-(50,50).
  TCase Path{"clip path under a world transform", RedFill(), {{30, 30, kRed}, {70, 70, kWhite}, {5, 5, kWhite}}};
  Path.W.Raw(SETWORLDTRANSFORM, Floats({2, 0, 0, 2, 10, 10})).Rec(BEGINPATH).Rec(RECTANGLE, {0, 0, 20, 20});
  Path.W.Rec(ENDPATH).Rec(SELECTCLIPPATH, {5}).Raw(MODIFYWORLDTRANSFORM, Floats({1, 0, 0, 1, 0, 0}, {1}));
  // A path of thousands of points: the triangle below the diagonal from (96,0) to (0,96).
  TCase Long{"clip path of many points", RedFill(), {{10, 10, kRed}, {80, 80, kWhite}, {60, 60, kWhite}}};
  std::vector<uint8_t> Tri(16, 0);
  Put32(Tri, 3001);
  Put16(Tri, 0), Put16(Tri, 0);
  for (int i = 0; i < 3000; ++i) Put16(Tri, uint32_t(96 - i * 96 / 2999)), Put16(Tri, uint32_t(i * 96 / 2999));
  Long.W.Rec(BEGINPATH).Raw(POLYGON16, Tri).Rec(ENDPATH).Rec(SELECTCLIPPATH, {5});
  // A rectangle turned by 45 degrees clips to a diamond about (48,21).
  TCase Turned{"clip rectangle under a rotation", RedFill(), {{48, 21, kRed}, {48, 60, kWhite}, {70, 5, kWhite}, {10, 5, kWhite}}};
  Turned.W.Raw(SETWORLDTRANSFORM, Floats({0.7071f, 0.7071f, -0.7071f, 0.7071f, 48, 0}))
      .Rec(INTERSECTCLIPRECT, {0, 0, 30, 30})
      .Raw(MODIFYWORLDTRANSFORM, Floats({1, 0, 0, 1, 0, 0}, {1}));
  // Excluding all that is left leaves nothing to draw on.
  TCase Empty{"empty clip", RedFill(), {{5, 5, kWhite}, {48, 48, kWhite}}};
  Empty.W.Rec(INTERSECTCLIPRECT, {0, 0, 10, 10}).Rec(EXCLUDECLIPRECT, {0, 0, 10, 10});
  for (TCase* C : {&ManyRects, &Path, &Long, &Turned, &Empty}) {
    C->W.Rec(RECTANGLE, {-10, -10, 110, 110});
    ExpectPixels(Render(C->W.Finish()), C->Px, C->Name);
  }
}

TEST(MetafileEmf, StockObjectsAndHatchedBrushes) {
  TEmfWriter W;
  W.Rec(SELECTOBJECT, {kBlackBrush}).Rec(SELECTOBJECT, {kNullPen}).Rec(RECTANGLE, {0, 0, 48, 96});
  W.Rec(CREATEBRUSHINDIRECT, {1, 2, Rgb(255, 0, 0), 4}).Rec(SELECTOBJECT, {1});  // cross hatch
  W.Rec(SETBKMODE, {2}).Rec(SETBKCOLOR, {Rgb(0, 0, 255)}).Rec(RECTANGLE, {48, 0, 96, 96});
  TRGBAImage I = Render(W.Finish());
  EXPECT_EQ(PixelAt(I, 20, 50), kBlack);
  int Red = 0, Blue = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 50; x < 94; ++x) {
      uint32_t P = PixelAt(I, x, y);
      Red += P == kRed;
      Blue += P == kBlue;
    }
  // Hatch lines in the brush colour, the rest in the background colour of an opaque background.
  EXPECT_GT(Red, 96 * 44 / 10);
  EXPECT_GT(Blue, 96 * 44 / 2);
  EXPECT_EQ(Red + Blue, 96 * 44);
}

TEST(MetafileEmf, RasterOperations) {
  TEmfWriter W = RedFill();
  W.Rec(RECTANGLE, {0, 0, 60, 96});
  // A white brush XORed onto red gives cyan, onto white black.
  W.Rec(SELECTOBJECT, {0x80000000}).Rec(SETROP2, {7}).Rec(RECTANGLE, {30, 0, 96, 48});
  // A blit without a bitmap that inverts the destination.
  W.Rec(SETROP2, {13}).Rec(BITBLT, {0, 0, 0, 0, 0, 60, 96, 36, 0x00550009, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ExpectPixels(Render(W.Finish()),
               {{10, 10, kRed}, {45, 10, 0x00FFFF}, {80, 10, kBlack}, {45, 54, kRed}, {45, 70, 0x00FFFF}, {80, 70, kBlack}},
               "raster operations");
}

TEST(MetafileEmf, StretchDibitsPlacesTheBitmap) {
  const std::vector<uint32_t> Px = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};  // top row red, green
  std::vector<uint8_t> Dib = Dib24(2, 2, Px);
  auto Record = [&](int YSrc, int CySrc) {
    std::vector<uint8_t> B(16, 0);
    for (int V : {10, 10, 0, YSrc, 2, CySrc, 80, 40, 120, int(Dib.size()) - 40, 0, 0x00CC0020, 40, 40}) Put32(B, uint32_t(V));
    B.insert(B.end(), Dib.begin(), Dib.end());
    return B;
  };
  TEmfWriter W;
  W.Raw(STRETCHDIBITS, Record(0, 2));
  ExpectPixels(Render(W.Finish()),
               {{20, 20, 0xFF0000}, {40, 20, 0x00FF00}, {20, 40, 0x0000FF}, {40, 40, 0xFFFF00}, {5, 5, kWhite}, {55, 30, kWhite}},
               "whole bitmap");
  // The source rectangle of a bottom-up bitmap counts from its bottom row.
  TEmfWriter B;
  B.Raw(STRETCHDIBITS, Record(0, 1));
  ExpectPixels(Render(B.Finish()), {{20, 20, 0x0000FF}, {40, 40, 0xFFFF00}}, "bottom row");
}

namespace {

std::vector<uint8_t> Font(uint32_t Index, int Height, int Escapement, const std::u16string& Face) {
  std::vector<uint8_t> B;
  for (int V : {int(Index), Height, 0, Escapement, Escapement, 400}) Put32(B, uint32_t(V));
  Put32(B, 0);
  Put32(B, 0);
  for (size_t i = 0; i < 32; ++i) Put16(B, i < Face.size() ? Face[i] : 0);
  return B;
}

std::vector<uint8_t> TextW(int X, int Y, const std::u16string& Text) {
  std::vector<uint8_t> B(16, 0);
  for (int V : {1, 0, 0}) Put32(B, uint32_t(V));
  for (int V : {X, Y, int(Text.size()), 76, 0, 0, 0, 0, 0, 0}) Put32(B, uint32_t(V));
  for (char16_t C : Text) Put16(B, C);
  while (B.size() % 4) B.push_back(0);
  return B;
}

struct TInk {
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
};
TInk InkBox(const TRGBAImage& I) {
  TInk K;
  for (int y = 0; y < I.Height; ++y)
    for (int x = 0; x < I.Width; ++x)
      if (I.At(x, y)[1] < 128) K.Left = std::min(K.Left, x), K.Right = std::max(K.Right, x), K.Top = std::min(K.Top, y), K.Bottom = std::max(K.Bottom, y);
  return K;
}

TRGBAImage RenderText(int Align, int X, int Y, int Escapement, const std::u16string& Text) {
  TEmfWriter W(192, 96);
  W.Raw(EXTCREATEFONTINDIRECTW, Font(1, -40, Escapement, u"Arial"))
      .Rec(SELECTOBJECT, {1})
      .Rec(SETBKMODE, {1})
      .Rec(SETTEXTCOLOR, {0})
      .Rec(SETTEXTALIGN, {Align})
      .Raw(EXTTEXTOUTW, TextW(X, Y, Text));
  return Render(W.Finish());
}

}  // namespace

TEST(MetafileEmf, TextPositionAndAlignment) {
  // A 40-pixel "H": its capitals are about 29 pixels high and 21 wide.
  TInk Base = InkBox(RenderText(24, 10, 60, 0, u"H"));  // baseline, left
  EXPECT_NEAR(Base.Bottom, 59, 1);
  EXPECT_NEAR(Base.Top, 31, 2);
  EXPECT_NEAR(Base.Left, 13, 2);
  EXPECT_NEAR(Base.Right - Base.Left, 21, 3);
  TInk Right = InkBox(RenderText(2, 150, 10, 0, u"H"));  // top, right
  EXPECT_NEAR(Right.Right, 146, 3);
  EXPECT_NEAR(Right.Top, 17, 2);
  TInk Centre = InkBox(RenderText(6 | 8, 96, 80, 0, u"H"));  // bottom, centre
  EXPECT_NEAR((Centre.Left + Centre.Right) / 2.0, 96, 2);
  EXPECT_NEAR(Centre.Bottom, 80 - 9, 2);
  // Escapement 90 degrees: the text runs upwards from the reference point.
  TInk Up = InkBox(RenderText(24, 60, 90, 900, u"HHH"));
  EXPECT_GT(Up.Bottom - Up.Top, 2 * (Up.Right - Up.Left));
  EXPECT_LE(Up.Bottom, 90);
  EXPECT_LE(Up.Right, 61);
  // The most negative escapement a record can hold is turned like any other (the sanitizer build
  // catches an integer negation).
  EXPECT_NO_THROW(RenderText(24, 10, 60, INT32_MIN, u"H"));
}

TEST(MetafileEmf, GlyphNumberTextNeedsItsOwnFont) {
  auto Glyphs = [](const std::u16string& Face, char16_t Glyph) {
    std::vector<uint8_t> Text = TextW(10, 60, std::u16string(1, Glyph));
    Text[44] = 0x10;  // ETO_GLYPH_INDEX
    TEmfWriter W(192, 96);
    W.Raw(EXTCREATEFONTINDIRECTW, Font(1, -40, 0, Face)).Rec(SELECTOBJECT, {1}).Rec(SETBKMODE, {1});
    W.Rec(SETTEXTALIGN, {24}).Raw(EXTTEXTOUTW, Text);
    return W.Finish();
  };
  const QList<quint32> H = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans"))).glyphIndexesForString(QStringLiteral("H"));
  ASSERT_EQ(H.size(), 1);
  TInk Ink = InkBox(Render(Glyphs(u"DejaVu Sans", char16_t(H[0]))));
  EXPECT_NEAR(Ink.Bottom, 59, 1);
  EXPECT_NEAR(Ink.Right - Ink.Left, 22, 4);
  // The glyph numbers of a font that is not installed name no known glyphs: refused.
  try {
    Render(Glyphs(u"No Such Font", 43));
    ADD_FAILURE() << "no error";
  } catch (const kw::EInvalidGraphic& E) {
    EXPECT_NE(std::string(E.what()).find("glyph numbers"), std::string::npos) << E.what();
  }
}
