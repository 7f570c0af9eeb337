// The libpng adapter of the PNG reader: opening and closing the C stream libpng reads from, and a
// reader object that runs libpng's calls and turns every libpng error into an exception. libpng
// reports errors with longjmp; that stays inside pnglib.cpp, where no C++ object with a
// destructor lives between a setjmp and its longjmp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct png_struct_def;
struct png_info_def;

extern "C" {
// Opens a file (a UTF-8 path) with a C file mode ("rb" or "wb") in the C run time libpng uses;
// null on failure.
std::FILE* png_open_file(const char* FileName, const char* Mode);
// Closes a stream from png_open_file (null is ignored).
void png_close_file(std::FILE* Stream);
}

namespace kw {

// The rows libpng delivers after the reader's transformations.
struct TPngRowLayout {
  uint32_t Width = 0, Height = 0;
  int BitDepth = 0;   // 8 or 16 (16-bit samples low byte first)
  int ColorType = 0;  // 0 grey, 2 RGB, 4 grey + alpha, 6 RGBA (alpha inverted: 0 is opaque)
  size_t RowBytes = 0;
};

// One read of one PNG file from a stream opened by png_open_file. Any libpng error raises
// Exception("Error Reading File!").
class TPngReader {
public:
  explicit TPngReader(std::FILE* Stream);
  ~TPngReader();
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  // Reads the header and sets up the transformations: palettes and grey below 8 bits become
  // 8-bit RGB and grey, a transparency chunk becomes an alpha sample, alpha is inverted, 16-bit
  // samples come low byte first, interlaced files are put together.
  TPngRowLayout ReadHeader();
  // Reads all rows into Rows (Height pointers to RowBytes bytes each).
  void ReadImage(uint8_t** Rows);
  // The embedded colour profile (iCCP), empty without one; after ReadHeader.
  std::vector<uint8_t> IccProfile() const;

private:
  png_struct_def* FPng = nullptr;
  png_info_def* FInfo = nullptr;
};

// Encodes a PNG file in memory (so that it can be written the safe way) from rows as TPngReader
// delivers them (alpha inverted, 16-bit samples low byte first), not interlaced. Any libpng
// error raises Exception("Error Writing File!").
class TPngWriter {
public:
  TPngWriter();
  ~TPngWriter();
  TPngWriter(const TPngWriter&) = delete;
  TPngWriter& operator=(const TPngWriter&) = delete;

  std::vector<uint8_t> Write(const TPngRowLayout& Layout, uint8_t* const* Rows);

private:
  static void WriteData(png_struct_def* Png, uint8_t* Data, size_t Length);
  std::vector<uint8_t> FOut;
  bool FOutOfMemory = false;
  png_struct_def* FPng = nullptr;
  png_info_def* FInfo = nullptr;
};

}  // namespace kw
