// Compressing and decoding through TJPEGImage: a 1024 x 768 photo-like picture at quality 75,
// baseline and progressive, and decoding the result (with block smoothing, as a run loads).
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/JPEGImage.h"

namespace {

// Draws in 24 bit, because the loop writes three bytes per pixel, and converts to Format only at
// the end. The first byte is a smooth wave between 28 and 228, so it never overflows; the other
// two wrap at 256 and add sharp edges.
kw::TBitmap Picture(kw::TPixelFormat Format) {
  kw::TBitmap B;
  B.SetPixelFormat(kw::pf24bit);
  B.SetSize(1024, 768);
  for (int y = 0; y < B.Height(); ++y) {
    uint8_t* P = B.ScanLine(y);
    for (int x = 0; x < B.Width(); ++x, P += 3) {
      P[0] = uint8_t(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03));
      P[1] = uint8_t((x * 7 + y * 3) & 0xFF);
      P[2] = uint8_t((x ^ y) & 0xFF);
    }
  }
  B.SetPixelFormat(Format);
  return B;
}

void BM_Compress(benchmark::State& State) {
  const kw::TBitmap B = Picture(State.range(1) ? kw::pf8bit : kw::pf24bit);
  kw::TJPEGImage J;
  J.SetCompressionQuality(75);
  J.SetProgressiveEncoding(State.range(0) != 0);
  for (auto _ : State) {
    // Assigning inside the loop gives each pass the picture anew, so a result from the pass before
    // is not simply measured again.
    J.Assign(B);
    benchmark::DoNotOptimize(J.Data().size());
  }
  State.SetItemsProcessed(State.iterations() * int64_t(B.Width()) * B.Height());
}
// progressive 0/1, source 24-bit (0) or 8-bit palette (1)
BENCHMARK(BM_Compress)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& State) {
  kw::TJPEGImage Source;
  Source.SetCompressionQuality(75);
  Source.SetProgressiveEncoding(State.range(0) != 0);
  Source.Assign(Picture(kw::pf24bit));
  // The picture is compressed once, before the timed loop, so that only decoding is measured.
  kw::TMemoryStream Data(Source.Data());
  for (auto _ : State) {
    // The passes share one stream, and loading moves its position on; without the rewind the
    // second pass would start behind the data.
    Data.SetPosition(0);
    kw::TJPEGImage J;
    J.LoadFromStream(Data);
    kw::TBitmap B;
    B.Assign(J);
    benchmark::DoNotOptimize(B.Bits());
  }
  // Items are pixels; the numbers must match the size set in Picture.
  State.SetItemsProcessed(State.iterations() * 1024 * 768);
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
