// A tiny metafile writer for the tests: records are appended word by word, the headers are
// filled in at the end. Pictures are laid out so that one logical unit is one pixel.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/metafile/Metafile.h"
#include "platform/Streams.h"
#include "support/TestSupport.h"

namespace kwtest {

// Text needs a GUI application (no display: the offscreen platform).
class TGuiEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int Argc = 1;
    static char Name[] = "test_platform";
    static char* Argv[] = {Name, nullptr};
    static QGuiApplication App(Argc, Argv);
  }
};
inline ::testing::Environment* const kGuiEnvironment = ::testing::AddGlobalTestEnvironment(new TGuiEnvironment);

inline void Put16(std::vector<uint8_t>& B, uint32_t V) {
  B.push_back(uint8_t(V));
  B.push_back(uint8_t(V >> 8));
}
inline void Put32(std::vector<uint8_t>& B, uint32_t V) {
  Put16(B, V & 0xFFFF);
  Put16(B, V >> 16);
}
inline void PutF(std::vector<uint8_t>& B, float F) {
  uint32_t V;
  std::memcpy(&V, &F, 4);
  Put32(B, V);
}
inline uint32_t Rgb(int R, int G, int B) { return uint32_t(R | G << 8 | B << 16); }

// EMF with a 96-pixels-per-inch reference device: the frame is Width x Height pixels (multiples
// of 48 keep the frame whole in 0.01 mm).
class TEmfWriter {
public:
  TEmfWriter(int Width = 96, int Height = 96, uint32_t Handles = 8) : FHandles(Handles) {
    std::vector<uint8_t> H;
    for (int V : {0, 0, Width - 1, Height - 1}) Put32(H, uint32_t(V));
    for (int V : {0, 0, Width * 2540 / 96, Height * 2540 / 96}) Put32(H, uint32_t(V));
    Put32(H, 0x464D4520);
    Put32(H, 0x10000);
    Put32(H, 0);  // size, patched
    Put32(H, 0);  // records, patched
    Put16(H, 0);  // handles, patched
    Put16(H, 0);
    for (int i = 0; i < 3; ++i) Put32(H, 0);
    for (int V : {960, 960, 254, 254}) Put32(H, uint32_t(V));
    Raw(1, H);
  }
  // A record of 32-bit fields.
  TEmfWriter& Rec(uint32_t Type, std::initializer_list<int64_t> Fields = {}) {
    std::vector<uint8_t> B;
    for (int64_t F : Fields) Put32(B, uint32_t(F));
    return Raw(Type, B);
  }
  TEmfWriter& Raw(uint32_t Type, const std::vector<uint8_t>& Body) {
    Put32(FBytes, Type);
    Put32(FBytes, uint32_t(8 + Body.size()));
    FBytes.insert(FBytes.end(), Body.begin(), Body.end());
    ++FRecords;
    return *this;
  }
  std::vector<uint8_t> Finish() {
    Rec(14, {0, 16, 20});
    std::vector<uint8_t> B = FBytes;
    auto Patch32 = [&](size_t At, uint32_t V) { for (int i = 0; i < 4; ++i) B[At + i] = uint8_t(V >> (8 * i)); };
    Patch32(48, uint32_t(B.size()));
    Patch32(52, FRecords);
    B[56] = uint8_t(FHandles);
    B[57] = uint8_t(FHandles >> 8);
    return B;
  }

private:
  std::vector<uint8_t> FBytes;
  uint32_t FRecords = 0, FHandles;
};

// Placeable WMF whose box is Width x Height units at 96 units per inch.
class TWmfWriter {
public:
  TWmfWriter(int Width = 96, int Height = 96, uint16_t Objects = 4) : FObjects(Objects) {
    Put32(FBytes, 0x9AC6CDD7);
    Put16(FBytes, 0);
    for (int V : {0, 0, Width, Height}) Put16(FBytes, uint32_t(V));
    Put16(FBytes, 96);
    Put32(FBytes, 0);
    uint16_t Sum = 0;
    for (size_t i = 0; i < 20; i += 2) Sum ^= uint16_t(FBytes[i] | FBytes[i + 1] << 8);
    Put16(FBytes, Sum);
    for (int V : {1, 9, 0x300, 0, 0, 0, 0, 0, 0}) Put16(FBytes, uint32_t(V));
  }
  // A record of 16-bit parameters in file order.
  TWmfWriter& Rec(uint16_t Function, std::initializer_list<int> Words = {}) {
    std::vector<uint8_t> B;
    for (int W : Words) Put16(B, uint32_t(W));
    return Raw(Function, B);
  }
  TWmfWriter& Raw(uint16_t Function, std::vector<uint8_t> Body) {
    if (Body.size() % 2) Body.push_back(0);
    Put32(FBytes, uint32_t(3 + Body.size() / 2));
    Put16(FBytes, Function);
    FBytes.insert(FBytes.end(), Body.begin(), Body.end());
    return *this;
  }
  std::vector<uint8_t> Finish() {
    Rec(0);
    std::vector<uint8_t> B = FBytes;
    uint32_t Words = uint32_t((B.size() - 22) / 2);
    for (int i = 0; i < 4; ++i) B[22 + 6 + i] = uint8_t(Words >> (8 * i));
    B[22 + 10] = uint8_t(FObjects);
    B[22 + 11] = uint8_t(FObjects >> 8);
    return B;
  }

private:
  std::vector<uint8_t> FBytes;
  uint16_t FObjects;
};

// A bottom-up 24-bit DIB (BITMAPINFOHEADER and rows) from top-down RGB triples.
inline std::vector<uint8_t> Dib24(int W, int H, const std::vector<uint32_t>& TopDownRgb, bool WithHeader = true) {
  std::vector<uint8_t> B;
  if (WithHeader) {
    for (uint32_t V : {40u, uint32_t(W), uint32_t(H)}) Put32(B, V);
    Put16(B, 1);
    Put16(B, 24);
    for (int i = 0; i < 6; ++i) Put32(B, 0);
  }
  for (int y = H - 1; y >= 0; --y) {
    size_t Start = B.size();
    for (int x = 0; x < W; ++x) {
      uint32_t C = TopDownRgb[size_t(y * W + x)];
      B.push_back(uint8_t(C));
      B.push_back(uint8_t(C >> 8));
      B.push_back(uint8_t(C >> 16));
    }
    while ((B.size() - Start) % 4) B.push_back(0);
  }
  return B;
}

// Loads metafile bytes and draws them onto a white pf24bit bitmap of their size.
inline TRGBAImage Render(const std::vector<uint8_t>& Bytes) {
  kw::TMemoryStream S(Bytes);
  kw::TMetafile M;
  M.LoadFromStream(S);
  kw::TBitmap B;
  M.AssignTo(B);
  return ToRGBA(B);
}

// The pixel at (x, y) as 0xRRGGBB.
inline uint32_t PixelAt(const TRGBAImage& I, int X, int Y) {
  const uint8_t* P = I.At(X, Y);
  return uint32_t(P[0]) << 16 | uint32_t(P[1]) << 8 | P[2];
}

}  // namespace kwtest
