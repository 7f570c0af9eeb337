// The adapter between TJPEGImage and libjpeg: the only place that knows libjpeg's structures and
// its setjmp/longjmp error handling. libjpeg's errors come out as EJPEG exceptions carrying
// libjpeg's own message; nothing is printed and nothing exits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"

namespace kw {

// A libjpeg failure: "JPEG-Fehler #<libjpeg's message code>: <libjpeg's message>".
class EJPEG : public EInvalidGraphic {
public:
  using EInvalidGraphic::EInvalidGraphic;
};

enum class TJpegColour { jcGrey, jcColour, jcCMYK };

struct TJpegHeader {
  int Width = 0, Height = 0;
  TJpegColour Colour = TJpegColour::jcColour;
  bool Progressive = false;
};

// Reads the header of a JPEG datastream (raises EJPEG when it is not one).
TJpegHeader ReadJpegHeader(std::span<const uint8_t> Data);

// Decodes a whole JPEG datastream at full scale with the accurate integer DCT, with or without
// block smoothing, into Bitmap: greyscale pictures as pf8bit with the 256-step grey palette,
// everything else (YCbCr, RGB, CMYK, YCCK) as pf24bit. A datastream that ends early or whose
// coded data is corrupt raises EJPEG instead of giving a picture with grey or garbled parts.
void DecodeJpeg(std::span<const uint8_t> Data, bool Smoothing, TBitmap& Bitmap);

// Compresses a bitmap of any pixel format with libjpeg's default parameters, the quality's
// baseline tables (0 counts as 1) and, if asked, the simple progression script: a JFIF file.
std::vector<uint8_t> EncodeJpeg(const TBitmap& Bitmap, int Quality, bool Progressive);

}  // namespace kw
