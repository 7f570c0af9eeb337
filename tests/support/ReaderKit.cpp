/*
 * Turns one good file into many damaged copies, and judges loads and pictures against what is
 * expected. ForEachDamaged runs up to three passes in order, prefixes, byte patches and seeded
 * random mutations, and flags the prefixes to its callback. ExpectDamageRefusedCleanly supplies a
 * callback that sorts the outcomes by exception type. The picture comparison works on plain RGBA
 * pixels, so it does not matter which decoder gave them.
 */
#include "support/ReaderKit.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kwtest {

using Bytes = std::vector<uint8_t>;

namespace {

// Copies with a few bytes changed, mostly in the first 200 after From (the headers), to random
// or special values, and now and then cut short.
void HeaderWeightedMutations(const Bytes& Good, const TDamage& Plan, const std::function<void(const Bytes&)>& Load) {
  std::mt19937 Rng(Plan.Seed);
  auto Below = [&](size_t N) { return N ? size_t(Rng() % N) : 0; };
  constexpr uint8_t kSpecial[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF};
  for (int k = 0; k < Plan.Mutations; ++k) {
    Bytes B = Good;
    // The shift gives 1, 2, 4 or 8 changes, and two of them may hit the same byte.
    for (int Changes = 1 << Below(4); Changes > 0 && !B.empty(); --Changes) {
      if (B.size() <= Plan.From) break;
      const size_t Span = B.size() - Plan.From;
      // Seven draws in ten stay within the first 200 bytes after From. With From 0 and 1000 bytes,
      // those fall on 0 to 199 and the others on 0 to 999.
      const size_t At = Plan.From + Below(Below(10) < 7 ? std::min<size_t>(Span, 200) : Span);
      switch (Below(3)) {
        case 0: B[At] = uint8_t(Rng()); break;
        case 1: B[At] ^= uint8_t(1 << Below(8)); break;
        default: B[At] = kSpecial[Below(std::size(kSpecial))];
      }
    }
    if (Below(5) == 0) B.resize(Below(B.size()));
    Load(B);
  }
}

// Copies with one to four bytes anywhere set to random values.
void UniformMutations(const Bytes& Good, const TDamage& Plan, const std::function<void(const Bytes&)>& Load) {
  std::mt19937 Rng(Plan.Seed);
  // An empty file ends the loop at once, because positions are taken modulo the size.
  for (int i = 0; i < Plan.Mutations && !Good.empty(); ++i) {
    Bytes B = Good;
    for (int k = 1 + int(Rng() % 4); k > 0; --k) B[Rng() % B.size()] = uint8_t(Rng());
    Load(B);
  }
}

}  // namespace

void ForEachDamaged(const Bytes& Good, const TDamage& Plan, const TDamagedLoad& Load) {
  // With Step 1, DenseUpTo 100 and SparseStep 257 the lengths are 0 to 100, then 357, 614 and so
  // on, always short of the full file.
  if (Plan.Prefixes)
    for (size_t n = 0; n < Good.size(); n += n < Plan.DenseUpTo ? Plan.Step : Plan.SparseStep)
      Load(Bytes(Good.begin(), Good.begin() + std::ptrdiff_t(n)), true);
  if (Plan.PatchStride) {
    Bytes B = Good;
    for (size_t i = 0; i < B.size(); i += Plan.PatchStride) {
      const uint8_t Old = B[i];
      if (Plan.PatchInvert) {
        B[i] = uint8_t(~Old);
        Load(B, false);
      } else {
        for (uint8_t V : {uint8_t(0), uint8_t(0xFF), uint8_t(Old ^ 0x80)}) {
          B[i] = V;
          Load(B, false);
        }
      }
      // The same copy serves all positions, so the byte must be restored to keep the damage to one
      // byte at a time.
      B[i] = Old;
    }
  }
  if (Plan.Mutations > 0) {
    auto Mutated = [&](const Bytes& B) { Load(B, false); };
    if (Plan.HeaderWeighted) HeaderWeightedMutations(Good, Plan, Mutated);
    else UniformMutations(Good, Plan, Mutated);
  }
}

void ExpectDamageRefusedCleanly(const Bytes& Good, const TDamage& Plan, const std::function<void(const Bytes&)>& Load) {
  ForEachDamaged(Good, Plan, [&](const Bytes& B, bool Prefix) {
    try {
      Load(B);
      // A patched or mutated copy may load, since the change can land where it does no harm; only
      // prefixes can be required to fail.
      if (Prefix && Plan.PrefixesRefused) ADD_FAILURE() << "a prefix of " << B.size() << " bytes loaded";
    } catch (const kw::Exception&) {
    } catch (const std::exception& E) {
      ADD_FAILURE() << "a damaged copy of " << B.size() << " bytes: not a kw::Exception: " << E.what();
    }
  });
}

void ExpectSamePicture(const TRGBAImage& Reference, const TRGBAImage& Ours, const std::string& What, int Tolerance,
                       int AlphaTolerance) {
  ASSERT_EQ(Ours.Width, Reference.Width) << What;
  ASSERT_EQ(Ours.Height, Reference.Height) << What;
  // The count is -1 when the buffers differ in length, which fails here too.
  EXPECT_EQ(CountDifferences(Ours, Reference, Tolerance), 0) << What;
  if (AlphaTolerance == kIgnoreAlpha) return;
  ASSERT_EQ(Ours.Pixels.size(), Reference.Pixels.size()) << What;
  size_t AlphaDiffs = 0;
  for (size_t i = 3; i < Ours.Pixels.size(); i += 4)
    AlphaDiffs += std::abs(int(Ours.Pixels[i]) - int(Reference.Pixels[i])) > AlphaTolerance;
  EXPECT_EQ(AlphaDiffs, 0u) << What << " (alpha)";
}

TRGBAImage DecodeWithImageMagick(const std::filesystem::path& File) {
  TTempDir Tmp;
  std::string Size;
  const std::string First = ShellQuote(File.string() + "[0]");
  if (RunCommand("/usr/bin/identify -format '%w %h' " + First, &Size) != 0)
    throw std::runtime_error("ImageMagick cannot read " + File.string());
  TRGBAImage Img;
  std::istringstream(Size) >> Img.Width >> Img.Height;
  const auto Out = Tmp / "out.rgba";
  // Raw RGBA output carries no header, which is why identify had to give the size first.
  if (RunCommand("/usr/bin/convert " + First + " -depth 8 rgba:" + ShellQuote(Out.string())) != 0)
    throw std::runtime_error("ImageMagick cannot convert " + File.string());
  Img.Pixels = ReadFileBytes(Out);
  return Img;
}

void MakeFile(const std::string& Command) {
  std::string Log;
  ASSERT_EQ(RunCommand(Command, &Log), 0) << Command << "\n" << Log;
}

}  // namespace kwtest
