// Targa writing and reading speed on a 12-megapixel picture, in memory (no disk in the way).
#include <benchmark/benchmark.h>

#include <random>

#include "platform/Bitmap.h"
#include "platform/Streams.h"
#include "writers/Targa.h"

namespace {

kw::TBitmap Picture(kw::TPixelFormat Format) {
  kw::TBitmap B;
  B.SetPixelFormat(Format);
  B.SetSize(4000, 3000);
  // The fixed seed gives the same pixels on each run, so timings of separate runs compare.
  std::mt19937 Rng(1);
  for (int y = 0; y < B.Height(); ++y)
    for (int i = 0; i < B.BytesPerScanLine(); i += 4) {
      uint32_t v = Rng();
      // Four bytes are stored at a time, so the row length must be a multiple of 4. Width 4000
      // ensures that for the formats used here: 500 bytes at 1 bit, 12000 at 24 bits.
      std::copy_n(reinterpret_cast<uint8_t*>(&v), 4, B.ScanLine(y) + i);
    }
  return B;
}

void BM_WriteTarga(benchmark::State& State) {
  const auto Format = static_cast<kw::TPixelFormat>(State.range(0));
  const kw::TBitmap B = Picture(Format);
  // In Targa, image type 1 is colour-mapped and 2 is true-colour, so the palette formats take 1.
  const uint8_t Type = Format == kw::pf8bit || Format == kw::pf4bit || Format == kw::pf1bit ? 1 : 2;
  kw::TMemoryStream S;
  for (auto _ : State) {
    // Rewinding makes each pass write over the same bytes; otherwise the stream would grow and
    // S.Size() below would no longer be one file's size.
    S.SetPosition(0);
    kw::WriteTargaStream(S, B, Type, "Morgenfalter");
    benchmark::DoNotOptimize(S.Data().data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * S.Size());
}
BENCHMARK(BM_WriteTarga)
    ->Arg(int(kw::pf24bit))->Arg(int(kw::pf32bit))->Arg(int(kw::pf16bit))->Arg(int(kw::pf8bit))->Arg(int(kw::pf1bit))
    ->Unit(benchmark::kMillisecond);

void BM_ReadTarga(benchmark::State& State) {
  kw::TMemoryStream S;
  kw::WriteTargaStream(S, Picture(kw::pf24bit), 2, "Morgenfalter");
  kw::TBitmap B;
  for (auto _ : State) {
    S.SetPosition(0);
    kw::ReadTargaStream(S, B);
    benchmark::DoNotOptimize(B.Bits());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * S.Size());
}
BENCHMARK(BM_ReadTarga)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
