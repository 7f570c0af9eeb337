// Dr. Halo CUT, all numbers little-endian:
//   0  width, 2  height, 4  reserved
//   6  height coded lines, top first; each a 2-byte count (not consulted), TCUTRLE packets and a 0
// The palette file beside it is read in 512-byte blocks:
//   block 0, offset 12: highest palette index; entries from offset 40 of block 0
//   an entry is red, green, blue as 16-bit words (low byte used) and never spans two blocks:
//   one that would begin past offset 506 starts the next block instead.
#include "formats/CUTGraphic.h"

#include <algorithm>
#include <array>
#include <limits>

#include "codecs/CUTRLE.h"
#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TCUTGraphic, TBitmap)

namespace {
constexpr int kBlockSize = 512;
constexpr int kLastEntryStart = 506;
constexpr int kFirstEntry = 40;
constexpr int kMaxEntries = 256;
}  // namespace

TPalette ReadHaloPalette(TStream& Stream) {
  std::array<uint8_t, kBlockSize> Block;
  Stream.ReadBuffer(Block.data(), kBlockSize);
  int Count = uint16_t(Block[12] | Block[13] << 8) + 1;
  Count &= 0xFFFF;
  // Larger palettes fill all 256 entries; their further entries are not read.
  TPalette Palette(std::min(Count, kMaxEntries));
  int Offset = kFirstEntry;
  for (TPaletteEntry& E : Palette) {
    if (Offset > kLastEntryStart) {
      Stream.ReadBuffer(Block.data(), kBlockSize);
      Offset = 0;
    }
    E = {Block[Offset], Block[Offset + 2], Block[Offset + 4], 0};
    Offset += 6;
  }
  return Palette;
}

void TCUTGraphic::LoadFromFile(const std::filesystem::path& FileName) {
  FPalettePath = FileName;
  FPalettePath.replace_extension(".pal");
  // Pictures from case-blind file systems often come with "NAME.PAL".
  std::error_code Ec;
  if (!std::filesystem::exists(FPalettePath, Ec)) {
    std::filesystem::path Upper = std::filesystem::path(FileName).replace_extension(".PAL");
    if (std::filesystem::exists(Upper, Ec)) FPalettePath = Upper;
  }
  TBitmap::LoadFromFile(FileName);
}

void TCUTGraphic::LoadFromStream(TStream& Stream) {
  Clear();
  SetPixelFormat(pf8bit);
  std::array<uint8_t, 6> Header;
  Stream.ReadBuffer(Header.data(), Header.size());
  const int W = Header[0] | Header[1] << 8;
  const int H = Header[2] | Header[3] << 8;
  CheckPictureSize(W, H, 8);
  // Every line takes at least its 2-byte count and its terminating 0, so a header promising more
  // lines than the data can hold is refused before the picture is allocated.
  if (Stream.Remaining() < 3 * int64_t(H)) throw Exception("CUT: the picture data ends early.");
  SetSize(W, H);

  std::error_code Ec;
  if (!FPalettePath.empty() && std::filesystem::is_regular_file(FPalettePath, Ec)) {
    TFileStream PalFile(FPalettePath, TFileMode::fmOpenRead);
    SetPalette(ReadHaloPalette(PalFile));
  } else {
    SetPalette(GreyPalette());
  }

  const std::vector<uint8_t> Data = Stream.ReadBytes(Stream.Remaining());
  const uint8_t* Cursor = Data.data();
  const uint8_t* const End = Data.data() + Data.size();
  TCUTRLE Decoder;
  for (int Row = 0; Row < H; ++Row) {
    const int64_t Left = std::min<int64_t>(End - Cursor, std::numeric_limits<int32_t>::max());
    Decoder.Decode(Cursor, ScanLine(Row), int32_t(Left), W);
    if (Decoder.Overflowed()) throw Exception("CUT: a line expands past the picture width.");
    if (Decoder.Truncated()) throw Exception("CUT: the picture data ends early.");
  }
}

}  // namespace kw
