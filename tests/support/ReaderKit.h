// The reader test kit: what a load gives (the picture or the message), damaged files (prefixes,
// byte patches, random mutations) that must load or be refused cleanly, and the comparison of
// a loaded picture with an independent decoder's (Pillow, ImageMagick, or a generator's truth).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codecs/Decoder.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/PillowBatch.h"
#include "support/TestSupport.h"

namespace kwtest {

// ---- Loading ------------------------------------------------------------------------------

// The outcome of a load: the picture, or the message of the kw::Exception it raised. Any other
// exception passes through and fails the test.
template <class TReader>
struct TLoaded {
  std::optional<TReader> Picture;
  std::string Error;
};

template <class TReader>
TLoaded<TReader> LoadOutcome(const std::vector<uint8_t>& Data) {
  TLoaded<TReader> R;
  kw::TMemoryStream S(Data);
  TReader Reader;
  try {
    Reader.LoadFromStream(S);
    R.Picture = std::move(Reader);
  } catch (const kw::Exception& E) {
    R.Error = E.what();
  }
  return R;
}

template <class TReader>
TLoaded<TReader> LoadFileOutcome(const std::filesystem::path& File) {
  return LoadOutcome<TReader>(ReadFileBytes(File));
}

// The picture a load gives; a refusal throws on (for EXPECT_THROW and tests that end there).
template <class TReader>
TReader LoadOrThrow(const std::vector<uint8_t>& Data) {
  kw::TMemoryStream S(Data);
  TReader Reader;
  Reader.LoadFromStream(S);
  return Reader;
}

// The picture a load gives; a refusal fails the test (and gives an empty picture).
template <class TReader>
TReader LoadOk(const std::vector<uint8_t>& Data) {
  auto R = LoadOutcome<TReader>(Data);
  if (!R.Picture) ADD_FAILURE() << "load failed: " << R.Error;
  return R.Picture ? std::move(*R.Picture) : TReader();
}

// The message a load raises ("" when it loads).
template <class TReader>
std::string LoadError(const std::vector<uint8_t>& Data) {
  return LoadOutcome<TReader>(Data).Error;
}

// ---- Pixels ---------------------------------------------------------------------------------

// The first Count bytes of scan line y, as stored.
inline std::vector<uint8_t> ScanLineBytes(const kw::TBitmap& B, int y, size_t Count) {
  return std::vector<uint8_t>(B.ScanLine(y), B.ScanLine(y) + Count);
}

// The pixel at (x, y) as blue, green, red, alpha.
inline std::array<uint8_t, 4> PixelBGRA(const kw::TBitmap& B, int x, int y) {
  std::vector<uint8_t> Row(size_t(B.Width()) * 4);
  B.ReadRowBGRA(y, Row.data());
  return {Row[4 * x], Row[4 * x + 1], Row[4 * x + 2], Row[4 * x + 3]};
}

// ---- Damaged files ------------------------------------------------------------------------

// Which damaged copies of a good file are tried. Each must load or raise kw::Exception; the
// sanitizers watch that nothing else happens.
struct TDamage {
  // Proper prefixes: every Step-th length up to DenseUpTo, then every SparseStep-th.
  bool Prefixes = true;
  size_t Step = 1;
  size_t DenseUpTo = std::numeric_limits<size_t>::max();
  size_t SparseStep = 257;
  bool PrefixesRefused = false;  // every prefix must be refused, not merely handled
  // One byte changed at a time, at every PatchStride-th position (0: none): inverted, or set to
  // 0, 0xFF and its value with the top bit flipped.
  size_t PatchStride = 0;
  bool PatchInvert = true;
  // Random mutations: copies with a few bytes changed (from From on). HeaderWeighted copies
  // change mostly the first 200 bytes, use special values and are sometimes cut short; the
  // others change one to four bytes anywhere to random values.
  int Mutations = 0;
  unsigned Seed = 1;
  size_t From = 0;
  bool HeaderWeighted = true;
};

// Every copy of Good that Plan describes, each handed to Load (with true for the prefixes).
using TDamagedLoad = std::function<void(const std::vector<uint8_t>&, bool Prefix)>;
void ForEachDamaged(const std::vector<uint8_t>& Good, const TDamage& Plan, const TDamagedLoad& Load);

// Load on every damaged copy: each loads or raises kw::Exception.
void ExpectDamageRefusedCleanly(const std::vector<uint8_t>& Good, const TDamage& Plan, const std::function<void(const std::vector<uint8_t>&)>& Load);

template <class TReader>
void ExpectDamageRefusedCleanly(const std::vector<uint8_t>& Good, const TDamage& Plan) {
  ExpectDamageRefusedCleanly(Good, Plan, [](const std::vector<uint8_t>& B) { LoadOrThrow<TReader>(B); });
}

// ---- Comparison with an independent decoder -------------------------------------------------

inline constexpr int kIgnoreAlpha = -1;
// Alpha compared exactly when the bitmap holds alpha (pf32bit), ignored otherwise.
inline constexpr int kAlphaIfHeld = -2;

// Ours against the reference: same size, colours within Tolerance, and alpha within
// AlphaTolerance unless it is kIgnoreAlpha.
void ExpectSamePicture(const TRGBAImage& Reference, const TRGBAImage& Ours, const std::string& What,
                       int Tolerance = 0, int AlphaTolerance = kIgnoreAlpha);
inline void ExpectSamePicture(const TRGBAImage& Reference, const kw::TBitmap& Ours, const std::string& What,
                              int Tolerance = 0, int AlphaTolerance = kIgnoreAlpha) {
  if (AlphaTolerance == kAlphaIfHeld) AlphaTolerance = Ours.PixelFormat() == kw::pf32bit ? 0 : kIgnoreAlpha;
  ExpectSamePicture(Reference, ToRGBA(Ours), What, Tolerance, AlphaTolerance);
}

// ImageMagick's decoding of a file's first picture as 8-bit RGBA (for files Pillow refuses,
// and formats where its arithmetic, not Pillow's, is the one our converters share). Throws
// std::runtime_error when ImageMagick cannot read the file.
TRGBAImage DecodeWithImageMagick(const std::filesystem::path& File);

// Loads each file with the reader and compares its colours with Pillow's decode of the paired
// file: the same file, or the lossless source an independent encoder started from. Pillow
// decodes all of them in one run.
template <class TReader>
void ExpectSameAsPillow(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& Pairs) {
  std::vector<std::filesystem::path> Sources;
  for (const auto& P : Pairs) Sources.push_back(P.second);
  const auto Decoded = DecodeAllWithPillow(Sources);
  for (const auto& [File, Source] : Pairs) {
    SCOPED_TRACE(File.string());
    TReader R;
    R.LoadFromFile(File);
    auto It = Decoded.find(Source);
    ASSERT_NE(It, Decoded.end()) << "Pillow cannot read " << Source;
    ExpectSamePicture(It->second, R, File.filename().string());
  }
}

// The same, each file compared with Pillow's decode of itself.
template <class TReader>
void ExpectSameAsPillow(const std::vector<std::filesystem::path>& Files) {
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> Pairs;
  for (const auto& F : Files) Pairs.emplace_back(F, F);
  ExpectSameAsPillow<TReader>(Pairs);
}

// Runs an ImageMagick, netpbm, giflib or libtiff command line; fails the test when it fails.
void MakeFile(const std::string& Command);

// ---- Hand-made and taken-apart files --------------------------------------------------------

// Little-endian fields patched into a file.
namespace le {
inline void Put16(std::vector<uint8_t>& B, size_t At, uint32_t V) { B[At] = uint8_t(V), B[At + 1] = uint8_t(V >> 8); }
inline void Put32(std::vector<uint8_t>& B, size_t At, uint32_t V) { Put16(B, At, V), Put16(B, At + 2, V >> 16); }
}  // namespace le

// Codes (value, width in bits) packed most significant bit first, the last byte padded with 0.
inline std::vector<uint8_t> PackCodes(const std::vector<std::pair<uint32_t, int>>& Codes) {
  std::vector<uint8_t> Out;
  uint64_t Acc = 0;
  int Bits = 0;
  for (auto [Code, Width] : Codes) {
    Acc = Acc << Width | Code;
    Bits += Width;
    while (Bits >= 8) Out.push_back(uint8_t(Acc >> (Bits - 8))), Bits -= 8;
  }
  if (Bits) Out.push_back(uint8_t(Acc << (8 - Bits)));
  return Out;
}

// The strips of the first directory of a little-endian TIFF file (as libtiff's tiffcp writes).
inline std::vector<std::vector<uint8_t>> TiffStrips(const std::vector<uint8_t>& F) {
  auto U16 = [&](size_t P) { return uint32_t(F.at(P) | F.at(P + 1) << 8); };
  auto U32 = [&](size_t P) { return U16(P) | U16(P + 2) << 16; };
  size_t Ifd = U32(4);
  uint32_t N = U16(Ifd);
  std::vector<uint32_t> Offsets, Counts;
  for (uint32_t i = 0; i < N; ++i) {
    size_t E = Ifd + 2 + 12 * i;
    uint32_t Tag = U16(E), Type = U16(E + 2), Count = U32(E + 4);
    if (Tag != 273 && Tag != 279) continue;
    uint32_t Width = Type == 3 ? 2 : 4;
    size_t At = Count * Width > 4 ? U32(E + 8) : E + 8;
    auto& V = Tag == 273 ? Offsets : Counts;
    for (uint32_t k = 0; k < Count; ++k) V.push_back(Width == 2 ? U16(At + 2 * k) : U32(At + 4 * k));
  }
  std::vector<std::vector<uint8_t>> Strips;
  for (size_t s = 0; s < Offsets.size(); ++s)
    Strips.emplace_back(F.begin() + Offsets[s], F.begin() + Offsets[s] + Counts.at(s));
  return Strips;
}

// ---- Decoders -------------------------------------------------------------------------------

// What one call of a decoder's pointer form gave, run from a heap copy of exactly Packed.size()
// bytes into exactly Room bytes (one more each, so that none is null) so that the sanitizer sees
// a step outside either: the bytes written, how it ended, and how far it moved its source.
struct TDecoded {
  std::vector<uint8_t> Out;
  kw::TDecodeResult Result;
  size_t Moved = 0;
};

template <class TDecoderClass>
TDecoded DecodeExact(TDecoderClass& Decoder, const std::vector<uint8_t>& Packed, size_t Room) {
  auto Source = std::make_unique<uint8_t[]>(Packed.size() + 1);
  std::copy(Packed.begin(), Packed.end(), Source.get());
  auto Dest = std::make_unique<uint8_t[]>(Room + 1);
  const uint8_t* Cursor = Source.get();
  Decoder.Decode(Cursor, Dest.get(), int32_t(Packed.size()), int32_t(Room));
  const kw::TDecodeResult& R = Decoder.Result();
  return {std::vector<uint8_t>(Dest.get(), Dest.get() + R.Written), R, size_t(Cursor - Source.get())};
}

// A decoder call and what it must give: the bytes written, and whether the data wanted more
// room than there was or ran out first.
struct TDecodeCase {
  const char* Name;
  std::vector<uint8_t> Packed;
  size_t Room;
  std::vector<uint8_t> Out;
  bool OutputFull, InputEnded;
};

template <class TDecoderClass>
void ExpectDecodeCases(const std::vector<TDecodeCase>& Cases) {
  for (const TDecodeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDecoderClass Decoder;
    const TDecoded R = DecodeExact(Decoder, C.Packed, C.Room);
    EXPECT_EQ(R.Out, C.Out);
    EXPECT_EQ(R.Result.OutputFull, C.OutputFull);
    EXPECT_EQ(R.Result.InputEnded, C.InputEnded);
    EXPECT_LE(R.Result.Consumed, C.Packed.size());
  }
}

}  // namespace kwtest
