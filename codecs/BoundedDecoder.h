// TBoundedDecoder: a run-length decoder that ends early rather than leave its buffers, and tells
// its reader why, so the reader can refuse the file with its own message.
#pragma once

#include <algorithm>
#include <cstring>

#include "codecs/Decoder.h"

namespace kw {

class TBoundedDecoder : public TDecoder {
public:
  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}

  // How the last Decode ended: the packets wanted more than UnpackedSize bytes of output (what
  // fitted was written), or they wanted source bytes beyond PackedSize.
  bool Overflowed() const { return FOverflowed; }
  bool Truncated() const { return FTruncated; }
  // Bytes the last Decode wrote.
  int32_t Written() const { return FWritten; }

protected:
  // The source and destination of one Decode call, and the two packet kinds written with a check
  // of both ends.
  struct TBuffers {
    TBuffers(const uint8_t* Source, uint8_t* Dest, int32_t PackedSize, int32_t UnpackedSize)
        : S(Source), End(Source + std::max<int32_t>(PackedSize, 0)), D(Dest),
          DEnd(Dest + std::max<int32_t>(UnpackedSize, 0)) {}
    int32_t SourceLeft() const { return int32_t(End - S); }
    // N copies of Value, as many as fit.
    void Fill(uint8_t Value, int32_t N) {
      const int32_t Put = std::min(N, int32_t(DEnd - D));
      if (Put > 0) std::memset(D, Value, size_t(Put));
      D += Put;
      Overflowed = Put < N;
    }
    // The next N source bytes, as many as are there and fit.
    void Copy(int32_t N) {
      const int32_t Avail = SourceLeft(), Room = int32_t(DEnd - D);
      const int32_t Put = std::min({N, Room, Avail});
      if (Put > 0) std::memcpy(D, S, size_t(Put));
      D += Put;
      S += std::min(N, Avail);
      Truncated = N > Avail;
      Overflowed = N > Room;
    }
    const uint8_t* S;
    const uint8_t* const End;
    uint8_t* D;
    uint8_t* const DEnd;
    bool Overflowed = false, Truncated = false;
  };
  // Notes how a call that used Buffers ended.
  void Finish(const TBuffers& B, uint8_t* Dest) {
    FOverflowed = B.Overflowed;
    FTruncated = B.Truncated;
    FWritten = int32_t(B.D - Dest);
  }

private:
  bool FOverflowed = false, FTruncated = false;
  int32_t FWritten = 0;
};

}  // namespace kw
