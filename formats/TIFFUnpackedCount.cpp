/*
 * Finds the unpacked size of deflate, LZMA or zstd data by decoding it and adding up the output.
 * The compression given to the constructor picks the decoder for the object's whole life, and
 * Count passes each strip to it. Every call restarts the decoder, so a damaged strip leaves
 * nothing behind for the next one. Calls share the decoder state and the scratch buffer, so they
 * must not overlap.
 */
#include "formats/TIFFUnpackedCount.h"

#include <lzma.h>
#include <tiff.h>
#include <zstd.h>

#include <algorithm>
#include <vector>

#include "platform/InflateCounter.h"

namespace kw {

struct TTiffUnpackedCounter::TState {
  uint16_t Compression;
  TInflateCounter Inflate;
  lzma_stream Lzma = LZMA_STREAM_INIT;
  ZSTD_DStream* Zstd = nullptr;
  std::vector<uint8_t> Out = std::vector<uint8_t>(size_t(1) << 16);  // unpacked bytes, thrown away

  explicit TState(uint16_t C) : Compression(C) {
    if (C == COMPRESSION_ZSTD) Zstd = ZSTD_createDStream();
  }
  ~TState() {
    lzma_end(&Lzma);
    ZSTD_freeDStream(Zstd);
  }

  // xz streams, read as libtiff's LZMA decoder reads them (without a memory limit).
  uint64_t LzmaCount(std::span<const uint8_t> Data, uint64_t Limit) {
    // Setting up the same lzma_stream again lets liblzma reuse its memory, so only the destructor
    // calls lzma_end.
    if (lzma_stream_decoder(&Lzma, UINT64_MAX, 0) != LZMA_OK) return 0;
    Lzma.next_in = Data.data();
    Lzma.avail_in = Data.size();
    uint64_t Count = 0;
    while (Count < Limit) {
      // The last round offers only what Limit leaves: for a Limit of 100000 the rounds offer 65536
      // and then 34464 bytes.
      const size_t Room = size_t(std::min<uint64_t>(Out.size(), Limit - Count));
      Lzma.next_out = Out.data();
      Lzma.avail_out = Room;
      const lzma_ret Result = lzma_code(&Lzma, LZMA_RUN);
      Count += Room - Lzma.avail_out;
      // The end of the stream, damage, or the input used up with nothing more pending.
      if (Result != LZMA_OK || (Lzma.avail_in == 0 && Lzma.avail_out > 0)) break;
    }
    return Count;
  }

  // zstd frames, one after the other.
  uint64_t ZstdCount(std::span<const uint8_t> Data, uint64_t Limit) {
    // Drops a frame the previous strip left unfinished.
    if (!Zstd || ZSTD_isError(ZSTD_DCtx_reset(Zstd, ZSTD_reset_session_only))) return 0;
    ZSTD_inBuffer In{Data.data(), Data.size(), 0};
    uint64_t Count = 0;
    while (Count < Limit) {
      ZSTD_outBuffer O{Out.data(), size_t(std::min<uint64_t>(Out.size(), Limit - Count)), 0};
      const size_t Result = ZSTD_decompressStream(Zstd, &O, &In);
      Count += O.pos;
      // A full buffer may hide pending output, so used-up input alone does not end the loop. Nor
      // does a finished frame, since another may follow.
      if (ZSTD_isError(Result) || (In.pos == In.size && O.pos < O.size)) break;
    }
    return Count;
  }
};

TTiffUnpackedCounter::TTiffUnpackedCounter(uint16_t Compression) : FState(std::make_unique<TState>(Compression)) {}

TTiffUnpackedCounter::~TTiffUnpackedCounter() = default;

bool TTiffUnpackedCounter::Counts(uint16_t Compression) {
  return Compression == COMPRESSION_ADOBE_DEFLATE || Compression == COMPRESSION_DEFLATE ||
         Compression == COMPRESSION_LZMA || Compression == COMPRESSION_ZSTD;
}

uint64_t TTiffUnpackedCounter::Count(std::span<const uint8_t> Data, uint64_t Limit) {
  switch (FState->Compression) {
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      FState->Inflate.Restart();
      FState->Inflate.Feed(Data.data(), Data.size(), Limit);
      return FState->Inflate.Count();
    case COMPRESSION_LZMA: return FState->LzmaCount(Data, Limit);
    case COMPRESSION_ZSTD: return FState->ZstdCount(Data, Limit);
    default: return 0;
  }
}

}  // namespace kw
