// PNG layout as walked here: chunks of a 32-bit big-endian length, a 4-byte type, the data and a
// CRC of type and data. The IDAT chunks follow one another; together they are one zlib stream of
// the rows, each a filter byte and its samples (16-bit samples high byte first). The chunks
// before the first IDAT (IHDR, the profile, a transparency chunk) are libpng's business.
#include "platform/PngDirectRows.h"

#include <libdeflate.h>

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "codecs/PngUnfilter.h"
#include "platform/ByteReader.h"

namespace kw {

namespace {

// Rows inflated up to this size are held whole (libdeflate inflates whole buffers only);
// larger pictures stream through libpng, which keeps no second copy of them.
constexpr uint64_t kDirectRowDataLimit = uint64_t(64) << 20;
// Deflate packs at most about 1032 bytes into one: image data shorter than that share of the
// rows cannot fill them.
constexpr uint64_t kMaxDeflateRatio = 1032;

uint64_t RowDataBytes(const TPngRowLayout& L) {
  const uint64_t Samples = (L.SourceColorType & 2) ? 3 : 1;
  return uint64_t(L.Height) * (1 + uint64_t(L.Width) * Samples * uint64_t(L.SourceBitDepth / 8));
}

// Reads the data of the IDAT chunks from the first one's data on into Packed, each chunk's CRC
// checked. False for a bad CRC, a file ending inside a chunk or more data than Limit.
bool ReadIdatChunks(TStream& Stream, uint64_t Limit, std::vector<uint8_t>& Packed) {
  uint8_t Head[8];
  Stream.SetPosition(Stream.Position() - 8);
  Stream.ReadBuffer(Head, 8);
  while (std::memcmp(Head + 4, "IDAT", 4) == 0) {
    const uint32_t Length = TByteReader(Head, 4).U32BE();
    if (Length > Limit - Packed.size() || int64_t(Length) + 4 > Stream.Remaining()) return false;
    const size_t At = Packed.size();
    Packed.resize(At + Length);
    uint8_t Crc[4];
    Stream.ReadBuffer(Packed.data() + At, Length);
    Stream.ReadBuffer(Crc, 4);
    const uint32_t Sum = libdeflate_crc32(libdeflate_crc32(0, Head + 4, 4), Packed.data() + At, Length);
    if (Sum != TByteReader(Crc, 4).U32BE()) return false;
    // The chunk after the image data is not read; a file may end after the last IDAT.
    if (Stream.Remaining() < 8) break;
    Stream.ReadBuffer(Head, 8);
  }
  return true;
}

// One row of unfiltered samples onto blue-green-red pixels; 16-bit samples give their high byte.
template <int Samples, int SampleBytes>
void ToBGR(const uint8_t* S, uint8_t* D, uint32_t Width) {
  constexpr int Step = Samples * SampleBytes;
  for (uint32_t x = 0; x < Width; ++x, S += Step, D += 3) {
    if constexpr (Samples == 3) {
      D[0] = S[2 * SampleBytes], D[1] = S[SampleBytes], D[2] = S[0];
    } else {
      D[0] = D[1] = D[2] = S[0];
    }
  }
}

struct TDecompressorFree {
  void operator()(libdeflate_decompressor* D) const { libdeflate_free_decompressor(D); }
};

}  // namespace

bool PngRowsReadDirectly(const TPngRowLayout& L) {
  return !L.Interlaced && L.ColorType == 2 && (L.SourceColorType == 0 || L.SourceColorType == 2) &&
         (L.SourceBitDepth == 8 || L.SourceBitDepth == 16) && L.Width > 0 && RowDataBytes(L) <= kDirectRowDataLimit;
}

bool ReadPngRowsDirect(TStream& Stream, const TPngRowLayout& L, TBitmap& Dest) {
  if (!PngRowsReadDirectly(L)) return false;
  const int64_t Start = Stream.Position();
  const uint64_t Needed = RowDataBytes(L);
  std::vector<uint8_t> Packed;
  const std::unique_ptr<libdeflate_decompressor, TDecompressorFree> Inflater(libdeflate_alloc_decompressor());
  std::unique_ptr<uint8_t[]> Rows;
  size_t PackedUsed = 0, RowsMade = 0;
  // Nothing is allocated for the rows that the image data cannot fill. The stream must hold the
  // rows exactly and end there: whatever else libpng makes of a file, it makes here too.
  bool Read;
  try {
    Read = ReadIdatChunks(Stream, Needed + Needed / 8 + 1024, Packed);
  } catch (const std::exception&) {
    Read = false;  // a failing file: libpng meets the failure again and reports it as before
  }
  const bool Inflated = Read && Inflater &&
                        Packed.size() * kMaxDeflateRatio >= Needed && (Rows.reset(new uint8_t[Needed]), true) &&
                        libdeflate_zlib_decompress_ex(Inflater.get(), Packed.data(), Packed.size(), Rows.get(), Needed,
                                                      &PackedUsed, &RowsMade) == LIBDEFLATE_SUCCESS &&
                        PackedUsed == Packed.size() && RowsMade == Needed;
  Stream.SetPosition(Start);
  if (!Inflated) return false;

  const int Samples = (L.SourceColorType & 2) ? 3 : 1, SampleBytes = L.SourceBitDepth / 8;
  const size_t RowBytes = size_t(L.Width) * Samples * SampleBytes;
  using TToBGR = void (*)(const uint8_t*, uint8_t*, uint32_t);
  const TToBGR Convert = Samples == 3 ? (SampleBytes == 2 ? ToBGR<3, 2> : ToBGR<3, 1>)
                                      : (SampleBytes == 2 ? ToBGR<1, 2> : ToBGR<1, 1>);
  const std::vector<uint8_t> Zeros(RowBytes, 0);
  const uint8_t* Prior = Zeros.data();
  for (uint32_t y = 0; y < L.Height; ++y) {
    uint8_t* Row = Rows.get() + size_t(y) * (RowBytes + 1);
    if (!UnfilterPngRow(Row[0], Row + 1, Prior, RowBytes, Samples * SampleBytes)) return false;
    Convert(Row + 1, Dest.ScanLine(int(y)), L.Width);
    Prior = Row + 1;
  }
  return true;
}

}  // namespace kw
