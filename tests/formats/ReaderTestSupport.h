// Helpers of the TIFF, Targa and Photoshop reader tests: the names they use for the reader test
// kit (support/ReaderKit.h), and small TIFF files built field by field.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/ReaderKit.h"

namespace kwtest {

using Bytes = std::vector<uint8_t>;

template <class TReader>
TLoaded<TReader> LoadBytes(const Bytes& Data) {
  return LoadOutcome<TReader>(Data);
}

// Every Step-th prefix, and bytes here and there set to 0, 0xFF and their value with the top
// bit flipped, load or are refused.
template <class TReader>
void CutAndDamage(const Bytes& Good, size_t Step = 1) {
  ExpectDamageRefusedCleanly<TReader>(
      Good, {.Step = Step, .PatchStride = std::max<size_t>(1, Good.size() / 64), .PatchInvert = false});
}

// The pixel at (x, y) as blue, green, red, alpha.
inline std::array<uint8_t, 4> PixelBGRA(const kw::TBitmap& B, int x, int y) {
  std::vector<uint8_t> Row(size_t(B.Width()) * 4);
  B.ReadRowBGRA(y, Row.data());
  return {Row[4 * x], Row[4 * x + 1], Row[4 * x + 2], Row[4 * x + 3]};
}

// A small TIFF file: fields (sorted on writing) and strips. Strip offsets and byte counts are
// added unless the fields hold them already.
struct TTiffField {
  uint16_t Tag, Type;
  std::vector<uint32_t> Values;
};

inline Bytes BuildTiff(bool BigEndian, std::vector<TTiffField> Fields, const std::vector<Bytes>& Strips,
                       uint16_t Version = 42) {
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
  std::sort(Fields.begin(), Fields.end(), [](auto& A, auto& B) { return A.Tag < B.Tag; });
  if (F.size() % 2) F.push_back(0);
  const uint32_t Ifd = uint32_t(F.size());
  for (int i = 0; i < 4; ++i) F[4 + i] = BigEndian ? uint8_t(Ifd >> (24 - 8 * i)) : uint8_t(Ifd >> (8 * i));
  Bytes Dir, Extra;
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

namespace kwtest {

// Compares a loaded picture with a reference decoding (colours; alpha too when the bitmap is
// pf32bit).
inline void ExpectSamePixels(const TRGBAImage& Ref, const kw::TBitmap& B, const std::string& What, int Tolerance = 0) {
  ExpectSamePicture(Ref, B, What, Tolerance, B.PixelFormat() == kw::pf32bit ? 0 : kIgnoreAlpha);
}

inline TRGBAImage DecodeWithConvert(const std::filesystem::path& File) { return DecodeWithImageMagick(File); }

}  // namespace kwtest
