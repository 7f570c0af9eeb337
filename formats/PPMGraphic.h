// TPPMGraphic: the portable maps P1 to P6 (text and binary bitmaps, grey maps and pixmaps) as
// 1-bit, 8-bit grey or 24-bit bitmaps. The magic, not the extension, decides the kind. Every
// sample is taken as 8 bits: the maximum value is read and not used.
#pragma once

#include <array>
#include <string>

#include "platform/Bitmap.h"

namespace kw {

class TPPMGraphic : public TBitmap {
public:
  KW_DECLARE_GRAPHIC_CLASS()

  void LoadFromStream(TStream& Stream) override;

private:
  static constexpr int kBlockSize = 4096;

  uint8_t ReadChar();
  uint8_t PeekChar() const { return FBlockPos < FBlockEnd ? FBlock[FBlockPos] : 0; }
  void ReadChars(uint8_t* Out, size_t Count);
  std::string ReadLine();
  int32_t ReadNumber();
  void FillBlock();
  // Bytes of the stream not yet taken by ReadChar.
  int64_t Unread();

  // The read-ahead block: FBlockEnd bytes were read into it, FBlockPos is the next to take.
  TStream* FStream = nullptr;
  std::array<uint8_t, kBlockSize> FBlock{};
  int FBlockPos = kBlockSize, FBlockEnd = kBlockSize;
};

}  // namespace kw
