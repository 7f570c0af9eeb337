#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "formats/AutodeskGraphic.h"
#include "formats/CUTGraphic.h"
#include "formats/GeneratedPictures.h"
#include "formats/PngImage.h"
#include "formats/RLAGraphic.h"
#include "platform/Exceptions.h"
#include "support/ReaderKit.h"

using namespace kw;
using namespace kwtest;

namespace {
// Good files with one to four bytes changed at random either load or raise a kw::Exception;
// the sanitizer build checks that no buffer is left on the way.
template <typename TReader>
void LoadMutations(const std::filesystem::path& File, int Count, uint32_t Seed) {
  ExpectDamageRefusedCleanly<TReader>(ReadFileBytes(File),
                                      {.Prefixes = false, .Mutations = Count, .Seed = Seed, .HeaderWeighted = false});
}
}  // namespace

TEST(MutatedFiles, LegacyReadersLoadOrRefuse) {
  LoadMutations<TRLAGraphic>(LegacyPictures() / "rgba_down.rpf", 1500, 1);
  LoadMutations<TRLAGraphic>(LegacyPictures() / "rgb_up.rla", 500, 2);
  LoadMutations<TCUTGraphic>(LegacyPictures() / "pal256.cut", 1500, 3);
  LoadMutations<TAutodeskGraphic>(LegacyPictures() / "small.pic", 500, 4);
}

TEST(MutatedFiles, PngLoadsOrRefuses) {
  TTempDir Dir;
  std::mt19937 Rng(5);
  for (const char* Name : {"c3d4ti.png", "c6d16i.png", "c0d2t.png"}) {
    const auto Good = ReadFileBytes(PngPictures() / Name);
    for (int i = 0; i < 25; ++i) {
      // A changed byte inside one chunk, with the chunk's CRC made right again, so that libpng's
      // checks beyond the CRC are reached (header values, palette, compressed data).
      auto Bytes = Good;
      std::vector<size_t> Chunks;  // offsets of the chunks' lengths
      for (size_t At = 8; At + 12 <= Bytes.size();
           At += 12 + (size_t(Bytes[At]) << 24 | Bytes[At + 1] << 16 | Bytes[At + 2] << 8 | Bytes[At + 3]))
        Chunks.push_back(At);
      const size_t At = Chunks[Rng() % Chunks.size()];
      const size_t Length = size_t(Bytes[At]) << 24 | Bytes[At + 1] << 16 | Bytes[At + 2] << 8 | Bytes[At + 3];
      if (Length == 0) continue;
      for (int k = 1 + int(Rng() % 3); k > 0; --k) Bytes[At + 8 + Rng() % Length] = uint8_t(Rng());
      const uint32_t Crc = uint32_t(crc32(0, &Bytes[At + 4], uInt(Length + 4)));
      for (int k = 0; k < 4; ++k) Bytes[At + 8 + Length + k] = uint8_t(Crc >> (24 - 8 * k));
      WriteFileBytes(Dir / "m.png", Bytes);
      TPngGraphic G;
      try {
        G.LoadFromFile(Dir / "m.png");
        TBitmap Canvas;
        Canvas.SetPixelFormat(pf24bit);
        Canvas.SetSize(G.Width(), G.Height());
        TCanvas C = Canvas.Canvas();
        G.Draw(C, TRect{0, 0, G.Width(), G.Height()});
      } catch (const Exception&) {
      }
    }
  }
}
