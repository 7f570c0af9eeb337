// How many bytes the packed data of TIFF strips or tiles gives, found by unpacking it into a
// small scratch buffer that is thrown away. The libtiff path uses it to learn whether data that
// packs a large picture tightly really gives its rows before the picture is allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace kw {

// Deflate (zlib streams), LZMA (xz streams) and zstd frames; one counter serves every strip of a
// picture. Data that is damaged or cut short counts what it gives before the damage.
class TTiffUnpackedCounter {
public:
  explicit TTiffUnpackedCounter(uint16_t Compression);
  ~TTiffUnpackedCounter();
  TTiffUnpackedCounter(const TTiffUnpackedCounter&) = delete;
  TTiffUnpackedCounter& operator=(const TTiffUnpackedCounter&) = delete;

  static bool Counts(uint16_t Compression);
  // What the data of one strip or tile gives, up to Limit bytes.
  uint64_t Count(std::span<const uint8_t> Data, uint64_t Limit);

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace kw
