// TTIFFLZW against libtiff's own LZW decoder on the same strips: a 2048 x 2048 RGB picture
// (gradients, waves and noise, like a photograph in its compressibility) written by libtiff
// with LZW, once in its default strips of about 8 KB and once in strips of 64 rows; and the same
// picture in 16-bit samples with differencing (strips of 96 rows), whose low bytes are noise and
// barely pack, as in a photograph's 16-bit scan.
// libtiff undoes the differencing as it decodes; TTIFFLZW leaves it to the reader.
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

std::vector<uint8_t> Picture(uint32_t Bits) {
  const size_t Bytes = Bits / 8;
  std::vector<uint8_t> P(size_t(kSize) * kSize * 3 * Bytes);
  std::mt19937 Rng(1);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const size_t At = (size_t(y) * kSize + x) * 3;
      int Noise = int(Rng() % 6);
      const uint8_t Rgb[3] = {uint8_t(x / 8 + Noise), uint8_t(128 + 100 * std::sin(x * 0.01 + y * 0.02)),
                              uint8_t((x * y / 4096 + (Rng() % 3)) & 0xF8)};
      for (int c = 0; c < 3; ++c) {
        if (Bytes == 1) P[At + c] = Rgb[c];
        else reinterpret_cast<uint16_t*>(P.data())[At + c] = uint16_t(Rgb[c] << 8 | (Rng() & 0xFF));
      }
    }
  return P;
}

TLzwFile MakeFile(uint32_t RowsPerStrip, uint32_t Bits) {
  TLzwFile F;
  F.Path = std::filesystem::temp_directory_path() /
           ("bench_lzw_" + std::to_string(RowsPerStrip) + "_" + std::to_string(Bits) + ".tif");
  std::vector<uint8_t> P = Picture(Bits);
  TIFF* T = TIFFOpen(F.Path.c_str(), "w");
  TIFFSetField(T, TIFFTAG_IMAGEWIDTH, kSize);
  TIFFSetField(T, TIFFTAG_IMAGELENGTH, kSize);
  TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, Bits);
  TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(T, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  if (Bits == 16) TIFFSetField(T, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, RowsPerStrip ? RowsPerStrip : TIFFDefaultStripSize(T, 0));
  for (int y = 0; y < kSize; ++y) TIFFWriteScanline(T, &P[size_t(y) * kSize * 3 * (Bits / 8)], uint32_t(y), 0);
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

// Rows per strip 0: libtiff's default of about 8 KB per strip; 96: 16-bit samples.
const TLzwFile& File(uint32_t RowsPerStrip) {
  static TLzwFile Default = MakeFile(0, 8), Tall = MakeFile(64, 8), Deep = MakeFile(96, 16);
  return RowsPerStrip == 96 ? Deep : RowsPerStrip ? Tall : Default;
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
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(StripSize) * int64_t(F.Packed.size()));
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
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(StripSize) * Strips);
}

}  // namespace

// Argument: rows per strip (0: libtiff's default of about 8 KB per strip; 96: 16-bit samples).
BENCHMARK(Kolwerra)->Arg(0)->Arg(64)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(Libtiff)->Arg(0)->Arg(64)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
