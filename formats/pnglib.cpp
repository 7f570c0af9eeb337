/*
 * Reads PNG pictures from a C file and writes them to memory through libpng. A libpng error jumps
 * back to the setjmp of the running method, which turns it into an exception. A reader needs
 * ReadHeader before ReadImage, because the header call sets up the conversions and returns the
 * layout the caller's rows must fit. A writer gathers its output in FOut and gives it away at the
 * end of Write, so it serves one picture.
 */
#include "formats/pnglib.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Streams.h"

extern "C" {

std::FILE* png_open_file(const char* FileName, const char* Mode) {
#ifdef _WIN32
  std::wstring WideMode(Mode, Mode + std::strlen(Mode));
  return _wfopen(kw::PathFromUtf8(FileName).c_str(), WideMode.c_str());
#else
  return std::fopen(FileName, Mode);
#endif
}

void png_close_file(std::FILE* Stream) {
  if (Stream) std::fclose(Stream);
}

// libpng's default handlers print to the console; errors only need to end the call.
static void KwPngError(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }
// Warnings are dropped and libpng carries on with the picture.
static void KwPngWarning(png_structp, png_const_charp) {}

}  // extern "C"

namespace kw {

namespace {
constexpr const char* kReadError = "Error Reading File!";
constexpr const char* kWriteError = "Error Writing File!";
}  // namespace

TPngReader::TPngReader(std::FILE* Stream) {
  FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, KwPngError, KwPngWarning);
  if (FPng) FInfo = png_create_info_struct(FPng);
  if (!FPng || !FInfo) {
    // A constructor that throws never reaches its destructor, so the structure is freed here.
    png_destroy_read_struct(FPng ? &FPng : nullptr, nullptr, nullptr);
    throw Exception(kReadError);
  }
  png_init_io(FPng, Stream);
}

TPngReader::~TPngReader() { png_destroy_read_struct(&FPng, &FInfo, nullptr); }

TPngRowLayout TPngReader::ReadHeader() {
  if (setjmp(png_jmpbuf(FPng))) throw Exception(kReadError);
  png_read_info(FPng, FInfo);
  const int BitDepth = png_get_bit_depth(FPng, FInfo);
  const int ColorType = png_get_color_type(FPng, FInfo);
  // Turns alpha over, so opaque 255 arrives as 0; Write applies the same step in reverse.
  png_set_invert_alpha(FPng);
  if (ColorType == PNG_COLOR_TYPE_PALETTE && BitDepth <= 8) png_set_expand(FPng);
  if (ColorType == PNG_COLOR_TYPE_GRAY && BitDepth < 8) png_set_expand(FPng);
  if (png_get_valid(FPng, FInfo, PNG_INFO_tRNS) == PNG_INFO_tRNS) png_set_expand(FPng);
  if (BitDepth < 8) png_set_packing(FPng);
  // PNG stores 16-bit samples high byte first; this delivers them low byte first.
  if (BitDepth == 16) png_set_swap(FPng);
  png_set_interlace_handling(FPng);
  // From here the info describes converted rows: a 4-bit palette picture 100 pixels wide, without
  // transparency, reports 8-bit RGB and 300 bytes a row instead of 50.
  png_read_update_info(FPng, FInfo);

  TPngRowLayout L;
  L.Width = png_get_image_width(FPng, FInfo);
  L.Height = png_get_image_height(FPng, FInfo);
  L.BitDepth = png_get_bit_depth(FPng, FInfo);
  L.ColorType = png_get_color_type(FPng, FInfo);
  L.RowBytes = png_get_rowbytes(FPng, FInfo);
  return L;
}

void TPngReader::ReadImage(uint8_t** Rows) {
  // The jump target set in ReadHeader died when that method returned, so a new one is needed.
  if (setjmp(png_jmpbuf(FPng))) throw Exception(kReadError);
  png_read_image(FPng, Rows);
}

std::vector<uint8_t> TPngReader::IccProfile() const {
  png_charp Name = nullptr;
  png_bytep Profile = nullptr;
  png_uint_32 Length = 0;
  int Compression = 0;
  if (!png_get_iCCP(FPng, FInfo, &Name, &Compression, &Profile, &Length) || !Profile) return {};
  // The profile belongs to libpng and goes with the reader, hence the copy.
  return std::vector<uint8_t>(Profile, Profile + Length);
}

TPngWriter::TPngWriter() {
  FPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, KwPngError, KwPngWarning);
  if (FPng) FInfo = png_create_info_struct(FPng);
  if (!FPng || !FInfo) {
    png_destroy_write_struct(FPng ? &FPng : nullptr, nullptr);
    throw Exception(kWriteError);
  }
  png_set_write_fn(FPng, this, WriteData, nullptr);
}

TPngWriter::~TPngWriter() { png_destroy_write_struct(&FPng, &FInfo); }

void TPngWriter::WriteData(png_struct_def* Png, uint8_t* Data, size_t Length) {
  auto* Self = static_cast<TPngWriter*>(png_get_io_ptr(Png));
  // A C++ exception must not travel through libpng's C frames, so it is caught and remembered as a
  // flag.
  try {
    Self->FOut.insert(Self->FOut.end(), Data, Data + Length);
  } catch (const std::bad_alloc&) {
    Self->FOutOfMemory = true;
  }
  // Leaves libpng only once the exception above is gone.
  if (Self->FOutOfMemory) png_error(Png, "out of memory");
}

std::vector<uint8_t> TPngWriter::Write(const TPngRowLayout& Layout, uint8_t* const* Rows) {
  if (setjmp(png_jmpbuf(FPng))) throw Exception(kWriteError);
  png_set_IHDR(FPng, FInfo, Layout.Width, Layout.Height, Layout.BitDepth, Layout.ColorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(FPng, FInfo);
  png_set_invert_alpha(FPng);
  // Has to follow png_write_info, since libpng ignores the request until it knows the bit depth is
  // 16.
  if (Layout.BitDepth == 16) png_set_swap(FPng);
  // The cast is harmless to the caller's pixels: libpng converts its own copy of each row.
  png_write_image(FPng, const_cast<png_bytepp>(Rows));
  png_write_end(FPng, nullptr);
  return std::move(FOut);
}

}  // namespace kw
