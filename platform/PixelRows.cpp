/*
 * Converts pixel rows between the bitmap formats by way of 32-bit blue-green-red-alpha quadruples.
 * Unpacking goes through TRowsToBGRA, whose constructor turns a palette into a table that the row
 * call then only indexes; packing to an indexed format asks a TNearestColour for each pixel.
 * RepackIndices stays off that path and moves palette indices between packings without looking at
 * colours. The caller supplies output rows with room for Width pixels.
 */
#include "platform/PixelRows.h"

#include <algorithm>
#include <cstring>

namespace kw {

// Keeps a pointer to the palette, which must outlive this object and stay unchanged. The index
// gets only the low eight bits of a key, so the palette may hold at most 256 entries: pure red at
// index 3 is stored as 0xFF000003.
TNearestColour::TNearestColour(const TPalette& Palette) : FPalette(&Palette) {
  FExact.reserve(Palette.size());
  for (size_t i = Palette.size(); i-- > 0;) {  // the first of equal entries wins
    const auto& E = Palette[i];
    FExact.push_back(uint32_t(E.peRed) << 24 | uint32_t(E.peGreen) << 16 | uint32_t(E.peBlue) << 8 | uint32_t(i));
  }
  std::stable_sort(FExact.begin(), FExact.end(), [](uint32_t a, uint32_t b) { return (a >> 8) < (b >> 8); });
}

uint8_t TNearestColour::operator()(uint8_t R, uint8_t G, uint8_t B) const {
  const TPalette& P = *FPalette;
  if (P.empty()) return 0;
  uint32_t Key = uint32_t(R) << 16 | uint32_t(G) << 8 | B;
  auto It = std::lower_bound(FExact.begin(), FExact.end(), Key, [](uint32_t e, uint32_t k) { return (e >> 8) < k; });
  // lower_bound finds the first of equal keys; among them take the smallest index
  if (It != FExact.end() && (*It >> 8) == Key) {
    uint8_t Best = uint8_t(*It & 0xFF);
    // Equal colours lie with the largest index first, as the constructor pushes from the end and
    // the sort is stable. A colour at 2 and 7 is stored as 7, 2, so the run is scanned to return
    // 2.
    for (auto J = It; J != FExact.end() && (*J >> 8) == Key; ++J) Best = std::min<uint8_t>(Best, uint8_t(*J & 0xFF));
    return Best;
  }
  // Allocated at the first inexact colour. This const call writes the cache, so threads must not
  // share one object without a lock.
  if (FCache.empty()) FCache.assign(32768, 0);
  int Slot = (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3);
  if (FCache[Slot]) return uint8_t(FCache[Slot] - 1);
  // Distance is measured from the middle of the 8x8x8 cell, so the answer does not depend on which
  // of its colours came first. (200, 100, 50) has slot 25990 and is measured as (204, 100, 52).
  int Rc = (R & 0xF8) | 4, Gc = (G & 0xF8) | 4, Bc = (B & 0xF8) | 4;
  int BestIndex = 0, BestDist = 1 << 30;
  for (size_t i = 0; i < P.size(); ++i) {
    int dr = P[i].peRed - Rc, dg = P[i].peGreen - Gc, db = P[i].peBlue - Bc;
    int d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lowest index on a tie.
    if (d < BestDist) BestDist = d, BestIndex = int(i);
  }
  FCache[Slot] = int16_t(BestIndex + 1);
  return uint8_t(BestIndex);
}

TRowsToBGRA::TRowsToBGRA(TPixelFormat Format, const TPalette& Palette) : FFormat(Format) {
  // FWords stays unset for the other formats; the row call reads it for indexed ones only.
  if (Format != pf1bit && Format != pf4bit && Format != pf8bit) return;
  const uint8_t Black[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < FWords.size(); ++i) {
    if (i < Palette.size()) {
      const uint8_t Bgra[4] = {Palette[i].peBlue, Palette[i].peGreen, Palette[i].peRed, 255};
      std::memcpy(&FWords[i], Bgra, 4);
    } else {
      std::memcpy(&FWords[i], Black, 4);
    }
  }
}

void UnpackRowBGRA(TPixelFormat Format, const TPalette& Palette, const uint8_t* Src, int Width, uint8_t* Out) {
  TRowsToBGRA(Format, Palette)(Src, Width, Out);
}

void TRowsToBGRA::operator()(const uint8_t* Src, int Width, uint8_t* Out) const {
  switch (FFormat) {
    case pf8bit:
      for (int x = 0; x < Width; ++x) std::memcpy(Out + 4 * x, &FWords[Src[x]], 4);
      break;
    case pf4bit:
      // The left pixel is in the high half: 0xA3 gives index 10, then 3.
      for (int x = 0; x < Width; ++x) std::memcpy(Out + 4 * x, &FWords[(Src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15], 4);
      break;
    case pf1bit:
      for (int x = 0; x < Width; ++x) std::memcpy(Out + 4 * x, &FWords[(Src[x >> 3] >> (7 - (x & 7))) & 1], 4);
      break;
    case pf15bit:
      for (int x = 0; x < Width; ++x) {
        unsigned w = Src[2 * x] | Src[2 * x + 1] << 8;
        unsigned b = w & 31, g = (w >> 5) & 31, r = (w >> 10) & 31;
        uint8_t* O = Out + 4 * x;
        O[0] = WidenComponent(b, 5), O[1] = WidenComponent(g, 5), O[2] = WidenComponent(r, 5), O[3] = 255;
      }
      break;
    case pf16bit:
      for (int x = 0; x < Width; ++x) {
        unsigned w = Src[2 * x] | Src[2 * x + 1] << 8;
        unsigned b = w & 31, g = (w >> 5) & 63, r = (w >> 11) & 31;
        uint8_t* O = Out + 4 * x;
        O[0] = WidenComponent(b, 5), O[1] = WidenComponent(g, 6), O[2] = WidenComponent(r, 5), O[3] = 255;
      }
      break;
    case pfDevice:
    case pf24bit:
      for (int x = 0; x < Width; ++x) {
        uint8_t* O = Out + 4 * x;
        O[0] = Src[3 * x], O[1] = Src[3 * x + 1], O[2] = Src[3 * x + 2], O[3] = 255;
      }
      break;
    case pf32bit: std::memcpy(Out, Src, size_t(Width) * 4); break;
    case pfCustom: break;
  }
}

void PackRowBGRA(TPixelFormat Format, const TNearestColour& Nearest, const uint8_t* In, int Width, uint8_t* Dst) {
  switch (Format) {
    case pf1bit:
      // Pixels are ORed in below, so old bits must go first; 9 pixels clear 2 bytes.
      std::memset(Dst, 0, size_t(Width + 7) / 8);
      for (int x = 0; x < Width; ++x) {
        const uint8_t* I = In + 4 * x;
        Dst[x >> 3] |= uint8_t((Nearest(I[2], I[1], I[0]) & 1) << (7 - (x & 7)));
      }
      break;
    case pf4bit:
      std::memset(Dst, 0, size_t(Width + 1) / 2);
      for (int x = 0; x < Width; ++x) {
        const uint8_t* I = In + 4 * x;
        Dst[x >> 1] |= uint8_t((Nearest(I[2], I[1], I[0]) & 15) << ((x & 1) ? 0 : 4));
      }
      break;
    case pf8bit:
      for (int x = 0; x < Width; ++x) {
        const uint8_t* I = In + 4 * x;
        Dst[x] = Nearest(I[2], I[1], I[0]);
      }
      break;
    case pf15bit:
      for (int x = 0; x < Width; ++x) {
        const uint8_t* I = In + 4 * x;
        // The low three bits of each component are dropped and bit 15 stays 0: red 200, green 100,
        // blue 50 gives 25 << 10 | 12 << 5 | 6 = 0x6586.
        unsigned w = (I[0] >> 3) | (I[1] >> 3) << 5 | (I[2] >> 3) << 10;
        Dst[2 * x] = uint8_t(w), Dst[2 * x + 1] = uint8_t(w >> 8);
      }
      break;
    case pf16bit:
      for (int x = 0; x < Width; ++x) {
        const uint8_t* I = In + 4 * x;
        unsigned w = (I[0] >> 3) | (I[1] >> 2) << 5 | (I[2] >> 3) << 11;
        Dst[2 * x] = uint8_t(w), Dst[2 * x + 1] = uint8_t(w >> 8);
      }
      break;
    case pfDevice:
    case pf24bit:
      for (int x = 0; x < Width; ++x) {
        Dst[3 * x] = In[4 * x], Dst[3 * x + 1] = In[4 * x + 1], Dst[3 * x + 2] = In[4 * x + 2];
      }
      break;
    case pf32bit: std::memcpy(Dst, In, size_t(Width) * 4); break;
    case pfCustom: break;
  }
}

void RepackIndices(const uint8_t* Src, int SrcBits, uint8_t* Dst, int DstBits, int Width) {
  auto Get = [&](int x) -> unsigned {
    if (SrcBits == 8) return Src[x];
    if (SrcBits == 4) return (Src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    return (Src[x >> 3] >> (7 - (x & 7))) & 1;
  };
  // The 64-bit product keeps Width * DstBits from overflowing. Since this clears Dst before Src is
  // read, the two rows must not overlap here.
  if (DstBits != 8) std::memset(Dst, 0, size_t((int64_t(Width) * DstBits + 7) / 8));
  for (int x = 0; x < Width; ++x) {
    unsigned v = Get(x);
    if (DstBits == 8) Dst[x] = uint8_t(v);
    else if (DstBits == 4) Dst[x >> 1] |= uint8_t((v & 15) << ((x & 1) ? 0 : 4));
    else Dst[x >> 3] |= uint8_t((v & 1) << (7 - (x & 7)));
  }
}

}  // namespace kw
