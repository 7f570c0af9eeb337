// Reading and writing Windows bitmaps in memory: the row-copy paths (24 bit, 5-6-5), the
// bit-field converter and run-length data.
#include <benchmark/benchmark.h>

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace {

kw::TBitmap Picture(kw::TPixelFormat Format, int W, int H) {
  kw::TBitmap B;
  B.SetPixelFormat(Format);
  B.SetSize(W, H);
  for (int y = 0; y < H; ++y) {
    uint8_t* R = B.ScanLine(y);
    for (int i = 0; i < B.BytesPerScanLine(); ++i) R[i] = uint8_t(i * 7 + y);
  }
  return B;
}

std::vector<uint8_t> Encoded(kw::TBitmap B) {
  kw::TMemoryStream S;
  B.SaveToStream(S);
  return S.Data();
}

void Read(benchmark::State& State, const std::vector<uint8_t>& File) {
  for (auto _ : State) {
    kw::TMemoryStream S(File);
    kw::TBitmap B;
    B.LoadFromStream(S);
    benchmark::DoNotOptimize(B.Bits());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(File.size()));
}

void BM_Read24(benchmark::State& State) { Read(State, Encoded(Picture(kw::pf24bit, 3000, 2000))); }
void BM_Read565(benchmark::State& State) { Read(State, Encoded(Picture(kw::pf16bit, 3000, 2000))); }

// 32-bit pixels with 10-bit fields: the general bit-field path.
void BM_Read101010(benchmark::State& State) {
  auto File = Encoded(Picture(kw::pf32bit, 3000, 2000));
  File[30] = 3;  // BI_BITFIELDS: masks replace the first palette-free bytes after the header
  uint32_t Masks[3] = {0x3FF00000, 0x000FFC00, 0x000003FF};
  File.insert(File.begin() + 54, reinterpret_cast<uint8_t*>(Masks), reinterpret_cast<uint8_t*>(Masks) + 12);
  File[10] = 54 + 12;
  Read(State, File);
}

// An RLE8 file of 3000 x 2000 pixels: runs of 10 pixels alternating with absolute runs of 6.
void BM_ReadRle8(benchmark::State& State) {
  auto File = Encoded(Picture(kw::pf8bit, 3000, 2000));
  File.resize(54 + 1024);
  File[30] = 1;
  for (int y = 0; y < 2000; ++y) {
    for (int x = 0; x < 3000; x += 16) {
      File.insert(File.end(), {10, uint8_t(y), 0, 6, 1, 2, 3, 4, 5, 6});
    }
    File.insert(File.end(), {0, 0});
  }
  File.insert(File.end(), {0, 1});
  Read(State, File);
}

void BM_Write24(benchmark::State& State) {
  kw::TBitmap B = Picture(kw::pf24bit, 3000, 2000);
  for (auto _ : State) {
    kw::TMemoryStream S;
    B.SaveToStream(S);
    benchmark::DoNotOptimize(S.Memory());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * B.BytesPerScanLine() * B.Height());
}

BENCHMARK(BM_Read24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read101010)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRle8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
