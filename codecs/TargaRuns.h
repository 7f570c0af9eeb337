// Targa run-length packets. A header byte H stands for N = (H and 127) + 1 pixels: with bit 7
// set one pixel value follows and is repeated N times, otherwise N pixel values follow.
#pragma once

#include <cstdint>

#include "codecs/Decoder.h"

namespace kw {

// Bytes per pixel of a Targa pixel depth: 1 for 8, 2 for 15 and 16, 3 for 24, 4 for 32, and 0
// for any other depth.
uint32_t TargaPixelBytes(uint32_t ColorDepth);

// TTargaRLE: the packets as a decoder that is called once per row. The packets of a picture
// form one sequence: a packet that reaches past the end of one call's output is kept, and the
// next call continues it at the start of its output (a run repeats its pixel on, a raw packet
// takes the rest of its bytes from the next call's Source). Reset drops such a rest, so that the
// next call starts with a new packet. OutputFull says that a rest is kept. A run header whose
// pixel is not all there is left unconsumed (InputEnded); a raw packet cut by the end of the data
// keeps its rest, so decoding can go on with more data.
class TTargaRLE : public TDecoder {
public:
  // Bytes per pixel, 1 to 4; values outside are taken as 1.
  void SetPixelBytes(uint32_t Value) { FPixelBytes = Value >= 1 && Value <= 4 ? Value : 1; }
  uint32_t PixelBytes() const { return FPixelBytes; }
  void Reset() { FRest = 0; }
  // Bytes of the last packet that the next call would still write, and whether they are a raw
  // packet's bytes (still in the data) rather than repeats of a run's pixel.
  size_t Rest() const { return FRest; }
  bool RestIsRaw() const { return FRest && !FRun; }

  void Encode(const uint8_t*, uint8_t*, uint32_t) override {}

protected:
  TDecodeResult Run(const uint8_t* Source, size_t PackedSize, uint8_t* Dest, size_t UnpackedSize) override;

private:
  uint32_t FPixelBytes = 1;
  size_t FRest = 0;
  bool FRun = false;
  uint8_t FPixel[4] = {};
  uint32_t FPhase = 0;  // which byte of FPixel comes next
};

// Fills Count bytes at Dest from the packets at Source for a pixel depth of 8, 15, 16, 24 or 32
// bits and returns the number of packed bytes the packets take up: a packet that reaches past
// Count is cut in the output but counts whole, even where its unused part lies beyond
// Available. Never reads at or past Source + Available: when the bytes needed for the output
// are not all there, a raw packet delivers those that are, a run packet whose value is cut
// writes nothing, and the work ends with Available as the result. Any other depth
// returns 0 and writes nothing.
uint32_t UnpackTargaRuns(const uint8_t* Source, uint8_t* Dest, uint32_t Count, uint32_t ColorDepth,
                         uint32_t Available);

// Packs Count pixels of BPP bytes (1 to 4) into packets at Dest, which must hold at least
// Count x (BPP + 1) bytes, and returns the number of bytes written. A run packet is written
// wherever a pixel equals its successor, otherwise a raw packet; both hold at most 128 pixels.
uint32_t PackTargaRuns(const uint8_t* Source, uint8_t* Dest, int32_t Count, uint32_t BPP);

}  // namespace kw
