// The adapter between the PNG readers (the PNG picture class, PNG-packed icon entries) and
// libpng: the only place that knows libpng's structures and its setjmp/longjmp error handling.
// libpng's errors come out as EPng exceptions carrying libpng's own message; nothing is printed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Streams.h"

struct png_struct_def;
struct png_info_def;

namespace kw {

class EPng : public Exception {
public:
  using Exception::Exception;
};

// libpng's message of the last error.
using TPngErrorText = std::array<char, 200>;

// How the rows are delivered.
enum class TPngDelivery {
  // 8 or 16 bits per sample (16 low byte first), grey (0), RGB (2), grey + alpha (4) or RGBA (6),
  // alpha inverted (0 is opaque): palettes, grey below 8 bits and transparency chunks expanded.
  Samples,
  // 8-bit blue, green, red, alpha (255 where the file has none).
  BGRA,
  // 8-bit blue, green, red for files without transparency; files with alpha or a transparency
  // chunk come as BGRA (the layout's colour type tells: 2 without alpha, 6 with it).
  BGR,
};

// The rows libpng delivers after the reader's transformations.
struct TPngRowLayout {
  uint32_t Width = 0, Height = 0;
  int BitDepth = 0;
  int ColorType = 0;
  size_t RowBytes = 0;
  int SourceBitDepth = 0, SourceColorType = 0;  // the file's own, before the delivery's changes
  bool Interlaced = false;
};

// One read of one PNG from a stream (from its current position) or from bytes in memory. The
// reader reads only what the image needs: nothing after the last row.
class TPngReader {
public:
  // ChunkLimit caps the memory an ancillary chunk may take (0: kDefaultChunkLimit, far above any
  // colour profile).
  static constexpr size_t kDefaultChunkLimit = size_t(32) << 20;
  explicit TPngReader(TStream& Stream, size_t ChunkLimit = 0);
  explicit TPngReader(std::span<const uint8_t> Data, size_t ChunkLimit = 0);
  ~TPngReader();
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  TPngRowLayout ReadHeader(TPngDelivery Delivery);
  // Reads all rows into Rows (Height pointers to RowBytes bytes each).
  void ReadImage(uint8_t* const* Rows);
  // Reads what follows the rows; a damaged tail is ignored.
  void ReadEnd();
  // The embedded colour profile (iCCP), empty without one; after ReadHeader.
  std::vector<uint8_t> IccProfile() const;

  // Where the bytes come from; public for libpng's read callback.
  struct TSource {
    TStream* Stream = nullptr;
    std::span<const uint8_t> Data;
    size_t Pos = 0;
  };

private:
  void Create(size_t ChunkLimit);
  TSource FSource;
  TPngErrorText FError{};
  png_struct_def* FPng = nullptr;
  png_info_def* FInfo = nullptr;
};

// Encodes a PNG in memory (so that it can be written the safe way) from rows as TPngReader
// delivers them with TPngDelivery::Samples, not interlaced.
std::vector<uint8_t> EncodePng(const TPngRowLayout& Layout, const uint8_t* const* Rows);

}  // namespace kw
