// Counts what a zlib stream inflates to without keeping it. Readers use it to learn whether
// highly packed data really gives the rows a picture declares, before they allocate the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kw {

class TInflateCounter {
public:
  TInflateCounter();
  ~TInflateCounter();
  TInflateCounter(const TInflateCounter&) = delete;
  TInflateCounter& operator=(const TInflateCounter&) = delete;

  // Starts counting a new stream.
  void Restart();
  // Inflates the next Size (below 4 GiB) bytes of the stream, counting its output up to Limit bytes in all.
  // Returns false once more input would count nothing: the stream has ended, is damaged (what
  // came before the damage counts) or has given Limit bytes.
  bool Feed(const uint8_t* Data, size_t Size, uint64_t Limit);
  uint64_t Count() const { return FCount; }

private:
  struct TState;
  std::unique_ptr<TState> FState;
  uint64_t FCount = 0;
  bool FEnded = false;
};

}  // namespace kw
