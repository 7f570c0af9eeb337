// Shared steps of the reader tests: loading from bytes, the message a load raises, every
// prefix of a file, and the comparison with Pillow's decode.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/PillowBatch.h"
#include "support/TestSupport.h"

namespace kwtest {

template <class TReader>
TReader LoadBytes(const std::vector<uint8_t>& Bytes) {
  TReader R;
  kw::TMemoryStream S(Bytes);
  R.LoadFromStream(S);
  return R;
}

// The message of the exception a load raises ("" when it loads). Anything that is not a
// kw::Exception fails the test.
template <class TReader>
std::string LoadError(const std::vector<uint8_t>& Bytes) {
  try {
    LoadBytes<TReader>(Bytes);
    return "";
  } catch (const kw::Exception& E) {
    return E.what();
  }
}

// Every prefix of a file (and the file with bytes flipped) either loads or raises
// kw::Exception; under the sanitizers nothing is read or written outside a buffer.
template <class TReader>
void ExpectDamageHandled(const std::vector<uint8_t>& Bytes, size_t Step = 1) {
  for (size_t n = 0; n < Bytes.size(); n += Step) LoadError<TReader>({Bytes.begin(), Bytes.begin() + n});
  std::vector<uint8_t> Flipped = Bytes;
  for (size_t i = 0; i < Flipped.size(); i += Step) {
    const uint8_t Old = Flipped[i];
    Flipped[i] = uint8_t(~Old);
    LoadError<TReader>(Flipped);
    Flipped[i] = Old;
  }
}

// Loads each file with the reader and compares its pixels with Pillow's decode of the paired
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
    const TRGBAImage Ours = ToRGBA(R);
    ASSERT_EQ(Ours.Width, It->second.Width);
    ASSERT_EQ(Ours.Height, It->second.Height);
    EXPECT_EQ(CountDifferences(Ours, It->second), 0);
  }
}

// The same, each file compared with Pillow's decode of itself.
template <class TReader>
void ExpectSameAsPillow(const std::vector<std::filesystem::path>& Files) {
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> Pairs;
  for (const auto& F : Files) Pairs.emplace_back(F, F);
  ExpectSameAsPillow<TReader>(Pairs);
}

}  // namespace kwtest
