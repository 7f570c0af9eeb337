// PNG layout as seen here: the 8-byte signature, then chunks of a 32-bit big-endian length, a
// 4-byte type, the data and a CRC. IHDR comes first: width, height, bit depth, colour type,
// compression, filter, interlace (1: Adam7). The IDAT chunks together are one zlib stream of
// the rows, each row a filter byte and its packed samples (interlaced: the rows of seven
// reduced pictures one after the other).
#include "platform/PngData.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/ByteReader.h"
#include "platform/InflateCounter.h"

namespace kw {

namespace {

// The inflated size of the rows of a Width x Height picture of Bits per pixel.
uint64_t RowDataBytes(uint64_t Width, uint64_t Height, uint64_t Bits, bool Interlaced) {
  auto Rows = [&](uint64_t W, uint64_t H) { return W && H ? H * (1 + (W * Bits + 7) / 8) : 0; };
  if (!Interlaced) return Rows(Width, Height);
  // Adam7: first column and row, and the steps between them, of each pass.
  static constexpr uint64_t kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t Sum = 0;
  for (const auto& P : kPass)
    Sum += Rows(Width > P[0] ? (Width - P[0] + P[2] - 1) / P[2] : 0, Height > P[1] ? (Height - P[1] + P[3] - 1) / P[3] : 0);
  return Sum;
}

// Calls Take(Length) at the data of each IDAT chunk from the stream's position (after IHDR) on,
// until it returns false or the chunks end. Take may read up to Length bytes.
template <class TTake>
void ForEachIdat(TStream& Stream, TTake Take) {
  while (Stream.Remaining() >= 12) {
    uint8_t Head[8];
    Stream.ReadBuffer(Head, 8);
    const uint32_t Length = TByteReader(Head, 8).U32BE();
    if (int64_t(Length) + 4 > Stream.Remaining()) return;
    const int64_t Next = Stream.Position() + Length + 4;  // after the data and the CRC
    if (std::equal(Head + 4, Head + 8, "IDAT") && !Take(Length)) return;
    Stream.SetPosition(Next);
  }
}

// Inflates the IDAT chunks and counts the bytes, up to Needed; a damaged stream counts what came
// out before the damage.
uint64_t InflatedBytes(TStream& Stream, uint64_t Needed) {
  TInflateCounter Counter;
  std::vector<uint8_t> In;
  bool More = true;
  ForEachIdat(Stream, [&](uint32_t Length) {
    for (uint32_t Left = Length; Left > 0 && More;) {
      In.resize(std::min<size_t>(Left, size_t(1) << 16));
      Stream.ReadBuffer(In.data(), int64_t(In.size()));
      Left -= uint32_t(In.size());
      More = Counter.Feed(In.data(), In.size(), Needed);
    }
    return More;
  });
  return Counter.Count();
}

}  // namespace

bool PngDataFillsPicture(TStream& Stream) {
  const int64_t Start = Stream.Position();
  bool Fills = true;
  uint8_t Head[33];
  if (Stream.Remaining() >= 33 && (Stream.ReadBuffer(Head, 33), std::equal(Head + 12, Head + 16, "IHDR"))) {
    TByteReader R(Head + 16, 13);  // IHDR's data
    const uint32_t Width = R.U32BE(), Height = R.U32BE();
    const uint8_t Depth = R.U8(), ColourType = R.U8();
    R.Skip(2);
    const bool Interlaced = R.U8() == 1;
    static constexpr uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint64_t Bits = uint64_t(Depth) * (ColourType <= 6 ? kChannels[ColourType] : 0);
    // More pixels than the size limit allows at one bit each are refused by the readers; below
    // that nothing here can overflow.
    const bool Checkable = Bits > 0 && uint64_t(Width) * Height <= uint64_t(kMaxPixelBytes) * 8;
    const uint64_t Needed = Checkable ? RowDataBytes(Width, Height, Bits, Interlaced) : 0;
    // A picture takes at most 32 times its row data (1-bit samples as 32-bit pixels). Data that
    // packs its rows less than 16 to 1 (most photographs) is not inflated twice: the picture it
    // can make is then at most 512 times the size of the file.
    if (Needed > uint64_t(kUnfilledPictureBytes) / 32) {
      const int64_t Idat = Stream.Position();
      uint64_t Packed = 0;
      ForEachIdat(Stream, [&](uint32_t Length) { return Packed += Length, true; });
      Stream.SetPosition(Idat);
      Fills = Needed <= Packed * 16 || InflatedBytes(Stream, Needed) >= Needed;
    }
  }
  Stream.SetPosition(Start);
  return Fills;
}

}  // namespace kw
