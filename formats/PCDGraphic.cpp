// Photo CD image pack, offsets from the pack's start:
//   2048     "PCD_IPI"
//   194635   orientation byte (low two bits)
//   8192, 47104, 196608: the line pairs of the 192 x 128, 384 x 256 and 768 x 512 images. A pair
//   of W-pixel lines is W luma bytes of each line, then W / 2 bytes of blue difference (centred on
//   156) and W / 2 of red difference (centred on 137); each chroma sample covers 2 x 2 pixels.
#include "formats/PCDGraphic.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TPCDGraphic, TBitmap)

namespace {

struct TResolution {
  int Width, Height;
  int64_t Offset;
};
constexpr TResolution kResolutions[] = {{192, 128, 8192}, {384, 256, 47104}, {768, 512, 196608}};

uint8_t Clamp(double V) {
  double R = std::nearbyint(V);  // halves to even
  return uint8_t(R < 0 ? 0 : R > 255 ? 255 : R);
}

// Full-width chroma of both lines of a pair from this pair's (C) and the next pair's (N)
// subsampled chroma, each extended by a copy of its last sample.
void InterpolateChroma(const uint8_t* C, const uint8_t* N, int Half, uint8_t* Line0, uint8_t* Line1) {
  for (int c = 0; c < Half; ++c) {
    const int c1 = c + 1 < Half ? c + 1 : c;
    Line0[2 * c] = C[c];
    Line0[2 * c + 1] = uint8_t((C[c] + C[c1]) / 2);
    Line1[2 * c] = uint8_t((C[c] + N[c]) / 2);
    Line1[2 * c + 1] = uint8_t((C[c] + C[c1] + N[c] + N[c1]) / 4);
  }
}

// One pixel from luma L, blue difference U and red difference V, written blue, green, red.
void ToBGR(int L, int U, int V, uint8_t* Out) {
  Out[0] = Clamp(1.3584 * L + 2.2179 * (U - 156));
  Out[1] = Clamp(1.3584 * L - 0.9271435 * (V - 137) - 0.4302726 * (U - 156));
  Out[2] = Clamp(1.3584 * L + 1.8215 * (V - 137));
}

}  // namespace

void TPCDGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  const int64_t Start = Stream.Position();
  std::array<char, 7> Signature;
  Stream.SetPosition(Start + 2048);
  Stream.ReadBuffer(Signature.data(), Signature.size());
  if (std::memcmp(Signature.data(), "PCD_IPI", 7) != 0) throw Exception("PCD: wrong image format.");
  uint8_t Orientation;
  Stream.SetPosition(Start + 194635);
  Stream.ReadBuffer(&Orientation, 1);
  const int Code = Orientation & 3;

  SetPixelFormat(pf24bit);
  if (FResolutionLevel > 2) throw Exception("PCD: image size currently not supported");
  const TResolution Res = kResolutions[FResolutionLevel];
  const int W = Res.Width, H = Res.Height, Half = W / 2;
  const bool Turned = Code == 1 || Code == 3;
  SetSize(Turned ? H : W, Turned ? W : H);

  // All line pairs at once; a pack too short for them fails with the stream read error.
  Stream.SetPosition(Start + Res.Offset);
  const std::vector<uint8_t> Data = Stream.ReadBytes(int64_t(H / 2) * 3 * W);
  std::vector<uint8_t> U0(W), U1(W), V0(W), V1(W);
  for (int p = 0; p < H / 2; ++p) {
    const uint8_t* Pair = &Data[size_t(p) * 3 * W];
    // The last pair has no next one and uses its own chroma for both lines.
    const uint8_t* Next = p + 1 < H / 2 ? Pair + 3 * W : Pair;
    InterpolateChroma(Pair + 2 * W, Next + 2 * W, Half, U0.data(), U1.data());
    InterpolateChroma(Pair + 2 * W + Half, Next + 2 * W + Half, Half, V0.data(), V1.data());
    const int y = 2 * p;
    const uint8_t* Luma[2] = {Pair, Pair + W};
    const uint8_t* U[2] = {U0.data(), U1.data()};
    const uint8_t* V[2] = {V0.data(), V1.data()};
    for (int k = 0; k < 2; ++k) {
      switch (Code) {
        case 0:
        case 2: {
          uint8_t* Row = ScanLine(Code == 0 ? y + k : H - 1 - (y + k));
          for (int x = 0; x < W; ++x) ToBGR(Luma[k][x], U[k][x], V[k][x], Row + 3 * x);
          break;
        }
        default:  // stored line y + k becomes bitmap column y + k
          for (int x = 0; x < W; ++x)
            ToBGR(Luma[k][x], U[k][x], V[k][x], ScanLine(Code == 1 ? W - 1 - x : x) + 3 * (y + k));
      }
    }
  }
}

}  // namespace kw
