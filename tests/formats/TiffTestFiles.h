// TIFF files built field by field for the TIFF reader tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kwtest {

// A small TIFF file: fields (sorted on writing) and strips. Strip offsets and byte counts are
// added unless the fields hold them already.
struct TTiffField {
  uint16_t Tag, Type;
  std::vector<uint32_t> Values;
};

// Lays the file out as header, strips, directory, then the values too long for a directory entry.
// Strips come first so that their offsets are known when the directory is written.
inline std::vector<uint8_t> BuildTiff(bool BigEndian, std::vector<TTiffField> Fields,
                                      const std::vector<std::vector<uint8_t>>& Strips, uint16_t Version = 42) {
  using Bytes = std::vector<uint8_t>;
  Bytes F;
  auto Put16 = [&](Bytes& To, uint32_t V) {
    if (BigEndian) To.push_back(uint8_t(V >> 8)), To.push_back(uint8_t(V));
    else To.push_back(uint8_t(V)), To.push_back(uint8_t(V >> 8));
  };
  auto Put32 = [&](Bytes& To, uint32_t V) {
    if (BigEndian) Put16(To, V >> 16), Put16(To, V & 0xFFFF);
    else Put16(To, V & 0xFFFF), Put16(To, V >> 16);
  };
  F.push_back(BigEndian ? 'M' : 'I');
  F.push_back(BigEndian ? 'M' : 'I');
  Put16(F, Version);
  Put32(F, 0);  // directory offset, set below
  std::vector<uint32_t> Offsets, Counts;
  for (const Bytes& S : Strips) {
    Offsets.push_back(uint32_t(F.size()));
    Counts.push_back(uint32_t(S.size()));
    F.insert(F.end(), S.begin(), S.end());
  }
  auto Has = [&](uint16_t Tag) {
    return std::any_of(Fields.begin(), Fields.end(), [&](const TTiffField& T) { return T.Tag == Tag; });
  };
  if (!Strips.empty() && !Has(273)) Fields.push_back({273, 4, Offsets});
  if (!Strips.empty() && !Has(279)) Fields.push_back({279, 4, Counts});
  // Must follow the two additions above, since TIFF wants the entries in ascending tag order.
  std::sort(Fields.begin(), Fields.end(), [](auto& A, auto& B) { return A.Tag < B.Tag; });
  // TIFF wants the directory on an even offset: a single strip of 3 bytes ends at 11, so a zero
  // byte moves the directory to 12.
  if (F.size() % 2) F.push_back(0);
  const uint32_t Ifd = uint32_t(F.size());
  for (int i = 0; i < 4; ++i) F[4 + i] = BigEndian ? uint8_t(Ifd >> (24 - 8 * i)) : uint8_t(Ifd >> (8 * i));
  Bytes Dir, Extra;
  // The directory takes 2 bytes for the count, 12 per field and 4 for the next offset: with Ifd 12
  // and 2 fields the long values start at 12 + 2 + 24 + 4 = 42.
  const uint32_t ExtraStart = Ifd + 2 + 12 * uint32_t(Fields.size()) + 4;
  Put16(Dir, uint32_t(Fields.size()));
  for (const TTiffField& T : Fields) {
    Put16(Dir, T.Tag);
    Put16(Dir, T.Type);
    Put32(Dir, uint32_t(T.Values.size()));
    const uint32_t Width = T.Type == 1 ? 1 : T.Type == 3 || T.Type == 8 ? 2 : 4;
    Bytes Values;
    for (uint32_t V : T.Values) {
      if (Width == 1) Values.push_back(uint8_t(V));
      else if (Width == 2) Put16(Values, V);
      else Put32(Values, V);
    }
    // Two 16-bit values fit in the entry itself; three make 6 bytes, so they go to Extra and the
    // entry holds their file offset, taken before Extra grows.
    if (Values.size() <= 4) {
      Values.resize(4, 0);  // left-justified
      Dir.insert(Dir.end(), Values.begin(), Values.end());
    } else {
      Put32(Dir, ExtraStart + uint32_t(Extra.size()));
      Extra.insert(Extra.end(), Values.begin(), Values.end());
    }
  }
  Put32(Dir, 0);  // no next directory
  F.insert(F.end(), Dir.begin(), Dir.end());
  F.insert(F.end(), Extra.begin(), Extra.end());
  return F;
}

}  // namespace kwtest
