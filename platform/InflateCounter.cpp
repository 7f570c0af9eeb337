#include "platform/InflateCounter.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace kw {

struct TInflateCounter::TState {
  z_stream Z{};
  bool Ready = inflateInit(&Z) == Z_OK;
  std::vector<uint8_t> Out = std::vector<uint8_t>(size_t(1) << 16);  // inflated bytes, thrown away
  ~TState() {
    if (Ready) inflateEnd(&Z);
  }
};

TInflateCounter::TInflateCounter() : FState(std::make_unique<TState>()) { FEnded = !FState->Ready; }

TInflateCounter::~TInflateCounter() = default;

void TInflateCounter::Restart() {
  FCount = 0;
  FEnded = !FState->Ready || inflateReset(&FState->Z) != Z_OK;
}

bool TInflateCounter::Feed(const uint8_t* Data, size_t Size, uint64_t Limit) {
  z_stream& Z = FState->Z;
  Z.next_in = const_cast<Bytef*>(Data);
  Z.avail_in = uInt(Size);
  // Until the input is used up and zlib has nothing more to give for it: a long match may still
  // be pending once the last byte is in.
  while (!FEnded && FCount < Limit && (Z.avail_in > 0 || Z.avail_out == 0)) {
    const uInt Room = uInt(std::min<uint64_t>(FState->Out.size(), Limit - FCount));
    Z.next_out = FState->Out.data();
    Z.avail_out = Room;
    const int Result = inflate(&Z, Z_NO_FLUSH);
    FCount += Room - Z.avail_out;
    if (Result == Z_BUF_ERROR) break;  // nothing more without more input
    FEnded = Result != Z_OK;           // the end of the stream, or damage
  }
  return !FEnded && FCount < Limit;
}

}  // namespace kw
