// TTIFFLZW against libtiff's own LZW decoder on the same strips: a 2048 x 2048 RGB picture
// (gradients, waves and noise, like a photograph in its compressibility) written by libtiff
// with LZW, once in its default strips of about 8 KB and once in strips of 64 rows.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "codecs/TIFFLZW.h"

namespace {

constexpr int kSize = 2048;

struct TLzwFile {
  std::filesystem::path Path;
  std::vector<std::vector<uint8_t>> Packed;  // raw strips
};

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> P(size_t(kSize) * kSize * 3);
  std::mt19937 Rng(1);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint8_t* Px = &P[(size_t(y) * kSize + x) * 3];
      int Noise = int(Rng() % 6);
      Px[0] = uint8_t(x / 8 + Noise);
      Px[1] = uint8_t(128 + 100 * std::sin(x * 0.01 + y * 0.02));
      Px[2] = uint8_t((x * y / 4096 + (Rng() % 3)) & 0xF8);
    }
  return P;
}

TLzwFile MakeFile(uint32_t RowsPerStrip) {
  TLzwFile F;
  F.Path = std::filesystem::temp_directory_path() / ("bench_lzw_" + std::to_string(RowsPerStrip) + ".tif");
  std::vector<uint8_t> P = Picture();
  TIFF* T = TIFFOpen(F.Path.c_str(), "w");
  TIFFSetField(T, TIFFTAG_IMAGEWIDTH, kSize);
  TIFFSetField(T, TIFFTAG_IMAGELENGTH, kSize);
  TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(T, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, RowsPerStrip ? RowsPerStrip : TIFFDefaultStripSize(T, 0));
  for (int y = 0; y < kSize; ++y) TIFFWriteScanline(T, &P[size_t(y) * kSize * 3], uint32_t(y), 0);
  TIFFClose(T);

  T = TIFFOpen(F.Path.c_str(), "r");
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(T); ++s) {
    uint64_t* Counts = nullptr;
    TIFFGetField(T, TIFFTAG_STRIPBYTECOUNTS, &Counts);
    std::vector<uint8_t> Raw(Counts[s]);
    TIFFReadRawStrip(T, s, Raw.data(), tmsize_t(Raw.size()));
    F.Packed.push_back(std::move(Raw));
  }
  TIFFClose(T);
  return F;
}

const TLzwFile& File(uint32_t RowsPerStrip) {
  static TLzwFile Default = MakeFile(0), Tall = MakeFile(64);
  return RowsPerStrip ? Tall : Default;
}

void Kolwerra(benchmark::State& State) {
  const TLzwFile& F = File(uint32_t(State.range(0)));
  TIFF* T = TIFFOpen(F.Path.c_str(), "r");
  const tmsize_t StripSize = TIFFStripSize(T);
  TIFFClose(T);
  std::vector<uint8_t> Out(static_cast<size_t>(StripSize));
  kw::TTIFFLZW Decoder;
  for (auto _ : State) {
    for (const auto& Packed : F.Packed) {
      const uint8_t* Source = Packed.data();
      Decoder.Decode(Source, Out.data(), int32_t(Packed.size()), int32_t(StripSize));
      benchmark::DoNotOptimize(Out.data());
    }
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * kSize * kSize * 3);
}

void Libtiff(benchmark::State& State) {
  const TLzwFile& F = File(uint32_t(State.range(0)));
  // Memory-mapped (libtiff's default), so that it decodes straight from memory like ours.
  TIFF* T = TIFFOpen(F.Path.c_str(), "r");
  const tmsize_t StripSize = TIFFStripSize(T);
  std::vector<uint8_t> Out(static_cast<size_t>(StripSize));
  const tstrip_t Strips = TIFFNumberOfStrips(T);
  for (auto _ : State) {
    for (tstrip_t s = 0; s < Strips; ++s) {
      TIFFReadEncodedStrip(T, s, Out.data(), StripSize);
      benchmark::DoNotOptimize(Out.data());
    }
  }
  TIFFClose(T);
  State.SetBytesProcessed(int64_t(State.iterations()) * kSize * kSize * 3);
}

}  // namespace

// Argument: rows per strip (0: libtiff's default of about 8 KB per strip).
BENCHMARK(Kolwerra)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(Libtiff)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
