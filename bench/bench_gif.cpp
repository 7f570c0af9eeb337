// GIF decoding speed: Kolwerra's LZW decoder and whole GIF reader against giflib's decoder on
// the same files. The files are made here by giflib's encoder: a large photo-like picture
// (smooth shading with grain), pure noise (short strings, a clear code every few thousand
// codes) and flat bands (long strings).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "codecs/GIFLZW.h"
#include "formats/GIFGraphic.h"
#include "platform/Streams.h"

#ifdef KOLWERRA_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

constexpr int kWidth = 3000, kHeight = 2000;

// The fixed seed makes a Kind give the same pixels on each call, which lets the benchmarks check
// decoded output against a fresh call.
std::vector<uint8_t> MakePixels(int Kind) {
  std::vector<uint8_t> P(size_t(kWidth) * kHeight);
  std::mt19937 Rng(42);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t& V = P[size_t(y) * kWidth + x];
      switch (Kind) {
        case 0: {  // photo-like
          const double S = 96 + 60 * std::sin(x / 180.0) * std::cos(y / 140.0) + 40 * std::sin((x + y) / 400.0);
          // S stays within -4 to 196 and the grain adds -2 to 2, so the sum can fall below 0;
          // unclamped, it would wrap round to nearly white.
          V = uint8_t(std::clamp<int>(int(S) + int(Rng() % 5) - 2, 0, 255));
          break;
        }
        case 1: V = uint8_t(Rng()); break;            // noise
        default: V = uint8_t((x / 300 + y / 200) * 7); // flat bands
      }
    }
  return P;
}

#ifdef KOLWERRA_HAVE_GIFLIB
// giflib takes a returned count other than Count as a failed write.
int WriteToVector(GifFileType* Gif, const GifByteType* Data, int Count) {
  auto* Out = static_cast<std::vector<uint8_t>*>(Gif->UserData);
  Out->insert(Out->end(), Data, Data + Count);
  return Count;
}

// The picture as a GIF file, written by giflib.
std::vector<uint8_t> EncodeWithGiflib(std::vector<uint8_t> Pixels) {
  std::vector<uint8_t> File;
  int Error = 0;
  GifFileType* Gif = EGifOpen(&File, WriteToVector, &Error);
  ColorMapObject* Map = GifMakeMapObject(256, nullptr);
  for (int i = 0; i < 256; ++i) Map->Colors[i] = {GifByteType(i), GifByteType(i), GifByteType(255 - i)};
  EGifPutScreenDesc(Gif, kWidth, kHeight, 8, 0, Map);
  // No interlacing, so rows are stored top to bottom, and no local colour map, which ExtractLZW
  // would refuse.
  EGifPutImageDesc(Gif, 0, 0, kWidth, kHeight, false, nullptr);
  for (int y = 0; y < kHeight; ++y) EGifPutLine(Gif, &Pixels[size_t(y) * kWidth], kWidth);
  // Closing writes the end of the file through WriteToVector, so File is complete only after this
  // call. Map is still ours to free, since giflib made its own copy for the screen.
  EGifCloseFile(Gif, &Error);
  GifFreeMapObject(Map);
  return File;
}

struct TReadCursor {
  const std::vector<uint8_t>* File;
  size_t Pos;
};

int ReadFromVector(GifFileType* Gif, GifByteType* Data, int Count) {
  auto* C = static_cast<TReadCursor*>(Gif->UserData);
  // Near the end fewer bytes than asked for are handed over, and the smaller count tells giflib
  // that the data ran out.
  const int N = int(std::min<size_t>(size_t(Count), C->File->size() - C->Pos));
  std::memcpy(Data, C->File->data() + C->Pos, size_t(N));
  C->Pos += size_t(N);
  return N;
}
#endif

// The file's LZW minimum code size and its image data joined from the sub-blocks.
struct TLZWData {
  uint8_t CodeSize;
  std::vector<uint8_t> Bytes;
};
TLZWData ExtractLZW(const std::vector<uint8_t>& File) {
  // The header and screen descriptor take 13 bytes. Bit 7 of byte 10 announces a global colour
  // table of 2 << n entries, n being the low three bits: n = 7 gives 256 entries, 768 bytes, and
  // Pos = 781.
  size_t Pos = 13 + ((File[10] & 0x80) ? 3 * (size_t(2) << (File[10] & 7)) : 0);
  while (File[Pos] == 0x21) {  // extensions
    // Steps over the introducer and label; then each sub-block is skipped by its length byte until
    // the 0 that ends the chain.
    Pos += 2;
    while (File[Pos]) Pos += File[Pos] + 1u;
    ++Pos;
  }
  // A local colour table would sit between the descriptor and the code size, so the fixed offsets
  // 10 and 11 used below hold only without one.
  if (File[Pos] != 0x2C || (File[Pos + 9] & 0x80)) throw std::runtime_error("unexpected GIF layout");
  TLZWData D{File[Pos + 10], {}};
  for (Pos += 11; File[Pos]; Pos += File[Pos] + 1u)
    D.Bytes.insert(D.Bytes.end(), &File[Pos + 1], &File[Pos + 1 + File[Pos]]);
  return D;
}

// Each Kind is encoded on first use and kept, so the benchmarks share the same bytes and the
// returned reference stays valid. Kind must be 0 to 2.
const std::vector<uint8_t>& TestFile(int Kind) {
  static std::vector<uint8_t> Files[3];
  if (Files[Kind].empty()) {
#ifdef KOLWERRA_HAVE_GIFLIB
    Files[Kind] = EncodeWithGiflib(MakePixels(Kind));
#else
    throw std::runtime_error("bench_gif needs giflib to make its test files");
#endif
  }
  return Files[Kind];
}

void SetCounters(benchmark::State& State, int Kind) {
  // Counts unpacked pixels, one byte each, so the rates of the three pictures compare even though
  // their packed sizes differ.
  State.SetBytesProcessed(int64_t(State.iterations()) * kWidth * kHeight);
  State.SetLabel(std::string(Kind == 0 ? "photo" : Kind == 1 ? "noise" : "bands") + ", " +
                 std::to_string(TestFile(Kind).size() / 1024) + " KiB packed");
}

void BM_KolwerraGIFLZW(benchmark::State& State) {
  const int Kind = int(State.range(0));
  // Joining the sub-blocks ahead of the loop leaves only the LZW decoding in the timing.
  const TLZWData Data = ExtractLZW(TestFile(Kind));
  std::vector<uint8_t> Pixels(size_t(kWidth) * kHeight);
  kw::TGIFLZW Decoder;
  // Must come before Decode, which derives its codes from this size: 8 gives clear code 256, end
  // code 257, first free code 258 and 9-bit codes at the start.
  Decoder.SetInitialCodeSize(Data.CodeSize);
  for (auto _ : State) {
    // Decode takes the pointer by reference and may move it, so each pass starts from a fresh one.
    const uint8_t* Src = Data.Bytes.data();
    Decoder.Decode(Src, Pixels.data(), int32_t(Data.Bytes.size()), int32_t(Pixels.size()));
    benchmark::DoNotOptimize(Pixels.data());
  }
  // Checked after the loop, so the comparison costs no measured time; it sees the last pass's
  // output.
  if (Pixels != MakePixels(Kind)) State.SkipWithError("decoded pixels differ");
  SetCounters(State, Kind);
}

void BM_KolwerraGIFReader(benchmark::State& State) {
  const int Kind = int(State.range(0));
  for (auto _ : State) {
    // A new stream and a new graphic are made on each pass, so their setup counts towards the
    // time, as opening and closing the file does for giflib.
    kw::TMemoryStream Stream(TestFile(Kind));
    kw::TGIFGraphic Gif;
    Gif.LoadFromStream(Stream);
    benchmark::DoNotOptimize(Gif.Bits());
  }
  SetCounters(State, Kind);
}

#ifdef KOLWERRA_HAVE_GIFLIB
// giflib reading the same file row by row into one buffer: its LZW decoding and sub-block
// handling, the same work as the reader's.
void BM_GiflibDecode(benchmark::State& State) {
  const int Kind = int(State.range(0));
  const std::vector<uint8_t>& File = TestFile(Kind);
  std::vector<uint8_t> Pixels(size_t(kWidth) * kHeight);
  for (auto _ : State) {
    // A new cursor starts each pass at the file's first byte.
    TReadCursor Cursor{&File, 0};
    int Error = 0;
    GifFileType* Gif = DGifOpen(&Cursor, ReadFromVector, &Error);
    GifRecordType Type;
    do {
      DGifGetRecordType(Gif, &Type);
    } while (Type != IMAGE_DESC_RECORD_TYPE);
    // Has to precede DGifGetLine, as it reads the code size and sets up giflib's decoder for the
    // image.
    DGifGetImageDesc(Gif);
    for (int y = 0; y < kHeight; ++y) DGifGetLine(Gif, &Pixels[size_t(y) * kWidth], kWidth);
    DGifCloseFile(Gif, &Error);
    benchmark::DoNotOptimize(Pixels.data());
  }
  if (Pixels != MakePixels(Kind)) State.SkipWithError("decoded pixels differ");
  SetCounters(State, Kind);
}
BENCHMARK(BM_GiflibDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

// The range 0 to 2 covers MakePixels' three kinds and is also the limit of TestFile's array.
BENCHMARK(BM_KolwerraGIFLZW)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KolwerraGIFReader)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
