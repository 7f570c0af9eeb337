// Drawing exported metafiles (the test fixtures) into a bitmap, text included.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <filesystem>

#include "platform/Bitmap.h"
#include "platform/metafile/Metafile.h"
#include "platform/Streams.h"

namespace {

void DrawFixture(benchmark::State& State, const char* Name) {
  kw::TMemoryStream S;
  // The fixture path starts from this source file: the two parent_path calls strip the file name
  // and then bench, so the source tree must still be in place at run time.
  S.LoadFromFile(std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/data/metafile" / Name);
  kw::TMetafile M;
  M.LoadFromStream(S);
  kw::TBitmap B;
  for (auto _ : State) {
    M.AssignTo(B);
    benchmark::DoNotOptimize(B.Bits());
  }
  // Items are pixels, so the reported rates of fixtures of different sizes can be compared.
  State.SetItemsProcessed(State.iterations() * int64_t(M.Width()) * M.Height());
}

}  // namespace

BENCHMARK_CAPTURE(DrawFixture, ShapesEmf, "shapes.emf");
BENCHMARK_CAPTURE(DrawFixture, ShapesWmf, "shapes.wmf");
BENCHMARK_CAPTURE(DrawFixture, PictureEmf, "picture.emf");

int main(int argc, char** argv) {
  // Qt picks its platform plugin while App is constructed, so the default has to be set before
  // that; a value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
