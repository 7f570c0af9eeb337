// The names the SGI and portable-map reader tests use, forwarded to the reader test kit
// (support/ReaderKit.h). New tests use the kit directly.
#pragma once

#include <vector>

#include "support/ReaderKit.h"

namespace kwtest {

// The picture a load gives; a refusal throws on into the test.
template <class TReader>
TReader LoadBytes(const std::vector<uint8_t>& Bytes) {
  return LoadOrThrow<TReader>(Bytes);
}

// Every Step-th prefix, and the file with every Step-th byte inverted, loads or is refused.
template <class TReader>
void ExpectDamageHandled(const std::vector<uint8_t>& Bytes, size_t Step = 1) {
  ExpectDamageRefusedCleanly<TReader>(Bytes, {.Step = Step, .PatchStride = Step});
}

}  // namespace kwtest
