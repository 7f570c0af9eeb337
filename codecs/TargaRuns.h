// Targa run-length packets. A header byte H stands for N = (H and 127) + 1 pixels: with bit 7
// set one pixel value follows and is repeated N times, otherwise N pixel values follow.
#pragma once

#include <cstdint>

namespace kw {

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
