#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

#include "formats/FormatReaders.h"
#include "formats/GeneratedPictures.h"
#include "formats/PngImage.h"
#include "picture/Picture.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "support/PillowBatch.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;

namespace {

// A PNG file from its parts: IHDR fields, unfiltered rows (the filter byte 0 is added), and
// optional PLTE and tRNS contents.
std::vector<uint8_t> MakePng(uint32_t W, uint32_t H, int Depth, int ColourType, const std::vector<std::vector<uint8_t>>& Rows,
                             const std::vector<uint8_t>& Plte = {}, const std::vector<uint8_t>& Trns = {}) {
  std::vector<uint8_t> Out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto Chunk = [&](const char* Kind, const std::vector<uint8_t>& Data) {
    const uint32_t N = uint32_t(Data.size());
    Out.insert(Out.end(), {uint8_t(N >> 24), uint8_t(N >> 16), uint8_t(N >> 8), uint8_t(N)});
    const size_t Start = Out.size();
    Out.insert(Out.end(), Kind, Kind + 4);
    Out.insert(Out.end(), Data.begin(), Data.end());
    const uint32_t Crc = uint32_t(crc32(0, &Out[Start], uInt(Out.size() - Start)));
    Out.insert(Out.end(), {uint8_t(Crc >> 24), uint8_t(Crc >> 16), uint8_t(Crc >> 8), uint8_t(Crc)});
  };
  Chunk("IHDR", {uint8_t(W >> 24), uint8_t(W >> 16), uint8_t(W >> 8), uint8_t(W), uint8_t(H >> 24), uint8_t(H >> 16),
                 uint8_t(H >> 8), uint8_t(H), uint8_t(Depth), uint8_t(ColourType), 0, 0, 0});
  if (!Plte.empty()) Chunk("PLTE", Plte);
  if (!Trns.empty()) Chunk("tRNS", Trns);
  std::vector<uint8_t> Raw;
  for (const auto& Row : Rows) {
    Raw.push_back(0);
    Raw.insert(Raw.end(), Row.begin(), Row.end());
  }
  uLongf Size = compressBound(uLong(Raw.size()));
  std::vector<uint8_t> Packed(Size);
  compress(Packed.data(), &Size, Raw.data(), uLong(Raw.size()));
  Packed.resize(Size);
  Chunk("IDAT", Packed);
  Chunk("IEND", {});
  return Out;
}

// Loads a PNG written to a temporary file.
struct TLoadedPng {
  TTempDir Dir;
  TPngGraphic Graphic;
};
std::unique_ptr<TLoadedPng> LoadPng(const std::vector<uint8_t>& Bytes) {
  auto L = std::make_unique<TLoadedPng>();
  WriteFileBytes(L->Dir / "p.png", Bytes);
  L->Graphic.LoadFromFile(L->Dir / "p.png");
  return L;
}

std::string LoadError(const std::vector<uint8_t>& Bytes) {
  try {
    LoadPng(Bytes);
  } catch (const Exception& E) {
    return E.what();
  }
  return "(loaded)";
}

// A canvas of one colour.
TBitmap Canvas(int W, int H, TPixelFormat Format, uint8_t B, uint8_t G, uint8_t R) {
  return kwtest::SolidBitmap(Format, W, H, B, G, R);
}

// The generator's picture composited over white: colour * a + 255 * (255 - a), div 255.
TRGBAImage OverWhite(TRGBAImage Img) {
  for (size_t i = 0; i < Img.Pixels.size(); i += 4) {
    const int A = Img.Pixels[i + 3];
    for (int k = 0; k < 3; ++k) Img.Pixels[i + k] = uint8_t((Img.Pixels[i + k] * A + 255 * (255 - A)) / 255);
    Img.Pixels[i + 3] = 255;
  }
  return Img;
}

}  // namespace

TEST(PngGraphic, EveryLayoutDrawsInColourOverWhite) {
  RegisterAllFormats();
  int Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(PngPictures())) {
    if (E.path().extension() != ".png") continue;
    ++Files;
    const std::string Name = E.path().filename().string();
    TBitmap Bitmap = Canvas(3, 3, pf8bit, 0, 0, 0);  // the previous file's pixels must not show
    std::string Reason;
    ASSERT_TRUE(LoadPictureIntoBitmap(E.path(), Bitmap, &Reason)) << Name << ": " << Reason;
    EXPECT_EQ(Bitmap.PixelFormat(), pf24bit) << Name;
    EXPECT_EQ(CountDifferences(ToRGBA(Bitmap), OverWhite(GeneratedTruth(E.path())), 1), 0) << Name;
  }
  EXPECT_EQ(Files, 52);
}

TEST(PngGraphic, LargeInterlacedPictureWithWellPackedRows) {
  // 1201 x 457 grey, Adam7, 2.7 KB for 549 KB of rows (ImageMagick's vertical gradient, white at
  // the top): its rows are inflated and counted pass by pass before the picture is allocated.
  RegisterAllFormats();
  TBitmap Bitmap;
  std::string Reason;
  ASSERT_TRUE(LoadPictureIntoBitmap(Fixture("png/gradient-1201x457-interlaced.png"), Bitmap, &Reason)) << Reason;
  const TRGBAImage Image = ToRGBA(Bitmap);
  ASSERT_EQ(Image.Width, 1201);
  auto Grey = [&](int X, int Y) { return Image.At(X, Y)[0]; };
  // ImageMagick's values.
  EXPECT_EQ(Grey(0, 0), 255);
  EXPECT_EQ(Grey(1200, 0), 255);
  EXPECT_EQ(Grey(5, 228), 127);
  EXPECT_EQ(Grey(600, 456), 0);
}

TEST(PngGraphic, AgreesWithPillow) {
  RegisterAllFormats();
  // Pillow mis-reads 16-bit grey (it clips instead of scaling) and the transparency chunk of grey
  // below 8 bits and of 16-bit colour (it compares unscaled values); those files are checked
  // against the generator's picture only.
  auto PillowReads = [](const std::string& Name) {
    const bool Trns = Name.find('t') != std::string::npos;
    return !(Name.rfind("c0d16", 0) == 0 || (Trns && (Name.rfind("c0d1", 0) == 0 || Name.rfind("c0d2", 0) == 0 ||
                                                      Name.rfind("c0d4", 0) == 0 || Name.rfind("c2d16", 0) == 0)));
  };
  std::vector<std::filesystem::path> Files;
  for (const auto& E : std::filesystem::directory_iterator(PngPictures()))
    if (E.path().extension() == ".png" && PillowReads(E.path().filename().string())) Files.push_back(E.path());
  ASSERT_EQ(Files.size(), 40u);
  const auto Decoded = DecodeAllWithPillow(Files, "over-white");
  for (const auto& File : Files) {
    TBitmap Bitmap;
    ASSERT_TRUE(LoadPictureIntoBitmap(File, Bitmap)) << File;
    ASSERT_TRUE(Decoded.count(File)) << File;
    EXPECT_EQ(CountDifferences(ToRGBA(Bitmap), Decoded.at(File), 1), 0) << File.filename();
  }
  // Upper-case extensions find the reader too.
  TTempDir Dir;
  std::filesystem::copy_file(PngPictures() / "c2d8.png", Dir / "BILD.PNG");
  TBitmap Bitmap;
  EXPECT_TRUE(LoadPictureIntoBitmap(Dir / "BILD.PNG", Bitmap));
  EXPECT_EQ(TPicture::FindClass("png"), &TPngGraphic::StaticClass());
}

TEST(PngGraphic, DeliveredRows) {
  struct Case {
    const char* Name;
    int BitDepth, ColorType, BytesPerPixel;
  };
  const Case Cases[] = {
      {"c3d4.png", 8, 2, 3},  {"c3d4t.png", 8, 6, 4}, {"c2d16.png", 16, 2, 6}, {"c0d2.png", 8, 0, 1},
      {"c0d16t.png", 16, 4, 4}, {"c4d8.png", 8, 4, 2}, {"c6d16i.png", 16, 6, 8}, {"c0d1t.png", 8, 4, 2},
  };
  for (const Case& C : Cases) {
    TPngGraphic G;
    G.LoadFromFile(PngPictures() / C.Name);
    const TPngImage& I = *G.Image();
    EXPECT_EQ(I.FBitDepth, C.BitDepth) << C.Name;
    EXPECT_EQ(I.FColorType, C.ColorType) << C.Name;
    EXPECT_EQ(I.FBytesPerPixel, C.BytesPerPixel) << C.Name;
    EXPECT_EQ(I.FData.size(), size_t(I.FWidth) * I.FHeight * C.BytesPerPixel) << C.Name;
  }
  // 16-bit samples arrive low byte first, alpha inverted.
  auto L = LoadPng(MakePng(1, 1, 16, 6, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x00}}));
  EXPECT_EQ(L->Graphic.Image()->FData, (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xFF, 0x00}));
}

TEST(PngImage, ReadsFromAnyStream) {
  // A memory stream, read from its position; the stream's end inside the data is the read error.
  const auto Png = MakePng(2, 1, 8, 2, {{1, 2, 3, 4, 5, 6}});
  std::vector<uint8_t> Bytes = {'x', 'y'};
  Bytes.insert(Bytes.end(), Png.begin(), Png.end());
  TMemoryStream S(Bytes);
  S.SetPosition(2);
  TPngImage I;
  I.LoadFromStream(S);
  EXPECT_EQ(I.FWidth, 2);
  EXPECT_EQ(I.FData, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  TMemoryStream Cut(std::vector<uint8_t>(Png.begin(), Png.end() - 30));
  try {
    I.LoadFromStream(Cut);
    ADD_FAILURE() << "loaded";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Error Reading File!");
  }
  EXPECT_EQ(I.FData.size(), 6u);  // a failed load keeps what the image held
}

TEST(PngGraphic, AlphaBlendsWithTheCanvas) {
  // Colour (200, 100, 50) with alpha 255, 0, 128 and 1, drawn over (30, 20, 10).
  const std::vector<uint8_t> Row = {200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128, 200, 100, 50, 1};
  auto L = LoadPng(MakePng(4, 1, 8, 6, {Row}));
  auto Blend = [](int Canvas, int Colour, int T) { return (Canvas * T + Colour * (255 - T)) / 255; };
  const uint8_t Want[4][3] = {{50, 100, 200},
                              {10, 20, 30},
                              {uint8_t(Blend(10, 50, 127)), uint8_t(Blend(20, 100, 127)), uint8_t(Blend(30, 200, 127))},
                              {uint8_t(Blend(10, 50, 254)), uint8_t(Blend(20, 100, 254)), uint8_t(Blend(30, 200, 254))}};
  for (TPixelFormat Format : {pf24bit, pf32bit}) {
    TBitmap C = Canvas(4, 1, Format, 10, 20, 30);
    TCanvas Cv = C.Canvas();
    L->Graphic.Draw(Cv, TRect{0, 0, 4, 1});
    std::vector<uint8_t> Got(16);
    C.ReadRowBGRA(0, Got.data());
    for (int x = 0; x < 4; ++x)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(Got[4 * x + k], Want[x][k]) << "pixel " << x << " channel " << k;
  }
  // Grey with alpha, 8 and 16 bits: grey 100 at alpha 128 over white.
  for (auto& Png : {MakePng(1, 1, 8, 4, {{100, 128}}), MakePng(1, 1, 16, 4, {{100, 0x55, 128, 0xAA}})}) {
    auto G = LoadPng(Png);
    TBitmap C = Canvas(1, 1, pf24bit, 255, 255, 255);
    TCanvas Cv = C.Canvas();
    G->Graphic.Draw(Cv, TRect{0, 0, 1, 1});
    EXPECT_EQ(C.ScanLine(0)[0], (255 * 127 + 100 * 128) / 255);
  }
}

TEST(PngGraphic, DrawsAtItsOwnSizeAndClips) {
  std::vector<std::vector<uint8_t>> Rows(50, std::vector<uint8_t>(100, 0));  // black, grey 8-bit
  auto L = LoadPng(MakePng(100, 50, 8, 0, Rows));
  TBitmap C = Canvas(200, 100, pf24bit, 255, 255, 255);
  TCanvas Cv = C.Canvas();
  L->Graphic.Draw(Cv, TRect{10, 10, 20, 20});  // Right and Bottom play no part
  auto Px = [&](int x, int y) { return C.ScanLine(y)[3 * x]; };
  EXPECT_EQ(Px(10, 10), 0);
  EXPECT_EQ(Px(109, 59), 0);
  EXPECT_EQ(Px(110, 59), 255);
  EXPECT_EQ(Px(109, 60), 255);
  EXPECT_EQ(Px(9, 10), 255);
  // Partly or wholly off the canvas, on every side.
  for (TRect R : {TRect{-50, -20, 0, 0}, TRect{150, 80, 0, 0}, TRect{-500, 0, 0, 0}, TRect{0, 300, 0, 0}}) {
    TBitmap Small = Canvas(120, 60, pf8bit, 255, 255, 255);
    TCanvas SCv = Small.Canvas();
    L->Graphic.Draw(SCv, R);
  }
  TBitmap Small = Canvas(120, 60, pf32bit, 255, 255, 255);
  TCanvas SCv = Small.Canvas();
  L->Graphic.Draw(SCv, TRect{-50, -20, 0, 0});
  EXPECT_EQ(Small.ScanLine(29)[4 * 49], 0);
  EXPECT_EQ(Small.ScanLine(30)[4 * 49], 255);
  EXPECT_EQ(Small.ScanLine(29)[4 * 50], 255);
  // 16-bit colour cut on the left: the canvas gets the high bytes of the pixel after the cut.
  auto Wide = LoadPng(MakePng(3, 1, 16, 2, {{1, 2, 3, 4, 5, 6, 10, 11, 20, 21, 30, 31, 7, 8, 9, 10, 11, 12}}));
  TBitmap One = Canvas(1, 1, pf24bit, 255, 255, 255);
  TCanvas OneCv = One.Canvas();
  Wide->Graphic.Draw(OneCv, TRect{-1, 0, 0, 0});
  EXPECT_EQ(std::vector<uint8_t>(One.ScanLine(0), One.ScanLine(0) + 3), (std::vector<uint8_t>{30, 20, 10}));
}

TEST(PngGraphic, BrokenFilesGiveTheReadError) {
  const auto Good = MakePng(2, 2, 8, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
  EXPECT_EQ(LoadError(Good), "(loaded)");
  EXPECT_EQ(LoadError({'n', 'o', 't', ' ', 'p', 'n', 'g'}), "Error Reading File!");
  auto BadCrc = Good;
  BadCrc[BadCrc.size() - 13] ^= 1;  // the IDAT chunk's CRC
  EXPECT_EQ(LoadError(BadCrc), "Error Reading File!");
  EXPECT_EQ(LoadError(MakePng(2, 2, 3, 2, {{0}, {0}})), "Error Reading File!");  // no such bit depth
  // Large dimensions are refused before the rows are allocated.
  EXPECT_NE(LoadError(MakePng(60000, 60000, 16, 6, {})), "(loaded)");
  // So are large pictures whose image data cannot fill them: a few bytes of rows for 512 MB.
  EXPECT_EQ(LoadError(MakePng(8000, 8000, 16, 6, {std::vector<uint8_t>(64000, 0)})), "Error Reading File!");
  TTempDir Dir;
  TPngGraphic G;
  try {
    G.LoadFromFile(Dir / "missing.png");
    ADD_FAILURE() << "loaded";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Error Opening File " + (Dir / "missing.png").string() + "!");
  }
  // Every prefix that cuts the image data is refused; nothing after it (IEND, 12 bytes) is read.
  // Tried: every prefix up to 4096 bytes and about 250 longer ones.
  const auto File = ReadFileBytes(PngPictures() / "c3d2ti.png");
  ExpectDamageRefusedCleanly(File, {.DenseUpTo = 4096, .SparseStep = File.size() / 251 + 1}, [&](const auto& Bytes) {
    const std::string Error = LoadError(Bytes);
    if (Bytes.size() < File.size() - 12) {
      EXPECT_EQ(Error, "Error Reading File!") << Bytes.size();
    }
    if (Error != "(loaded)") throw Exception(Error);
  });
}

// Opaque pictures go straight into the run's bitmap; a cut one still fails there with the read
// error, plain or interlaced, 8 or 16 bits, and whatever the bitmap held before.
TEST(PngGraphic, CutOpaqueFilesFailOnTheWayToABitmap) {
  RegisterAllFormats();
  TTempDir Dir;
  for (const char* Name : {"c2d8", "c2d16i", "c3d4", "c0d16"}) {
    const auto File = ReadFileBytes(PngPictures() / (std::string(Name) + ".png"));
    WriteFileBytes(Dir / "cut.png", std::vector<uint8_t>(File.begin(), File.begin() + std::ptrdiff_t(File.size() / 2)));
    TBitmap Bitmap = Canvas(3, 3, pf8bit, 0, 0, 0);
    std::string Reason;
    EXPECT_FALSE(LoadPictureIntoBitmap(Dir / "cut.png", Bitmap, &Reason)) << Name;
    EXPECT_EQ(Reason, "Error Reading File!") << Name;
  }
}

TEST(PngGraphic, FixedOperationsAndSharedImages) {
  TPngGraphic G;
  const std::pair<std::function<void()>, const char*> Cases[] = {
      {[&] { G.SetWidth(5); }, "Cannot set width on a TPngGraphic"},
      {[&] { G.SetHeight(5); }, "Cannot set height on a TPngGraphic"},
      {[&] { TMemoryStream S; G.LoadFromStream(S); }, "Cannot load a TPngGraphic from a Stream"},
      {[&] { TMemoryStream S; G.SaveToStream(S); }, "Cannot save a TPngGraphic to a Stream"},
  };
  for (const auto& [Call, Message] : Cases) {
    try {
      Call();
      ADD_FAILURE() << Message;
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), Message);
    }
  }
  EXPECT_TRUE(G.Empty());
  EXPECT_TRUE(G.Transparent());

  auto Shared = std::make_unique<TPngGraphic>();
  Shared->LoadFromFile(PngPictures() / "c2d8.png");
  G.Assign(*Shared);
  G.Assign(G);
  EXPECT_EQ(G.Image(), Shared->Image());
  Shared->LoadFromFile(PngPictures() / "c6d16.png");  // reloaded in place: both see it
  EXPECT_EQ(G.Image()->FBitDepth, 16);
  Shared.reset();
  EXPECT_EQ(G.Width(), 37);  // the image lives on with its last graphic
  TBitmap B;
  EXPECT_THROW(G.Assign(B), EConvertError);
}

TEST(PngGraphic, SavesWhatItRead) {
  TTempDir Dir;
  for (const char* Name : {"c6d16i.png", "c0d8.png", "c4d8.png"}) {
    TPngGraphic A, B;
    A.LoadFromFile(PngPictures() / Name);
    A.SaveToFile(Dir / "copy.png");
    B.LoadFromFile(Dir / "copy.png");
    EXPECT_EQ(B.Image()->FColorType, A.Image()->FColorType) << Name;
    EXPECT_EQ(B.Image()->FData, A.Image()->FData) << Name;
  }
}
