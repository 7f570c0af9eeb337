// TBoundedDecoder: a run-length decoder whose packets are written with a check of both ends;
// it ends early rather than leave its buffers and says why in its TDecodeResult.
#pragma once

#include <algorithm>
#include <cstring>

#include "codecs/Decoder.h"

namespace kw {

class TBoundedDecoder : public TDecoder {
public:
  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}

  // The names the readers used before TDecodeResult.
  bool Overflowed() const { return Result().OutputFull; }
  bool Truncated() const { return Result().InputEnded; }
  int32_t Written() const { return int32_t(Result().Written); }

protected:
  // The source and destination of one Decode call, and the two packet kinds written with a check
  // of both ends.
  struct TBuffers {
    TBuffers(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize)
        : Start(Source), S(Source), End(Source + PackedSize), DStart(Dest), D(Dest), DEnd(Dest + UnpackedSize) {}
    size_t SourceLeft() const { return size_t(End - S); }
    // N copies of Value, as many as fit.
    void Fill(uint8_t Value, size_t N) {
      const size_t Put = std::min(N, size_t(DEnd - D));
      if (Put > 0) std::memset(D, Value, Put);
      D += Put;
      OutputFull = Put < N;
    }
    // The next N source bytes, as many as are there and fit.
    void Copy(size_t N) {
      const size_t Avail = SourceLeft(), Room = size_t(DEnd - D);
      const size_t Put = std::min({N, Room, Avail});
      if (Put > 0) std::memcpy(D, S, Put);
      D += Put;
      S += std::min(N, Avail);
      InputEnded = N > Avail;
      OutputFull = N > Room;
    }
    TDecodeResult Result() const { return {size_t(S - Start), size_t(D - DStart), OutputFull, InputEnded}; }

    const uint8_t* const Start;
    const uint8_t* S;
    const uint8_t* const End;
    uint8_t* const DStart;
    uint8_t* D;
    uint8_t* const DEnd;
    bool OutputFull = false, InputEnded = false;
  };
};

}  // namespace kw
