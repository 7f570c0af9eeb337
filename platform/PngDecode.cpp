// The only file that calls libpng's setjmp-based interface for icons. No C++ object with a
// destructor lives in a frame that longjmp may leave: the two protected steps below touch only
// plain pointers, and every allocation happens between them.
#include "platform/PngDecode.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace kw {

namespace {

struct TReadState {
  const uint8_t* Data;
  size_t Size, Pos;
  char Error[200];
};

void ReadData(png_structp Png, png_bytep Out, png_size_t Count) {
  auto* S = static_cast<TReadState*>(png_get_io_ptr(Png));
  if (Count > S->Size - S->Pos) png_error(Png, "unexpected end of data");
  std::memcpy(Out, S->Data + S->Pos, Count);
  S->Pos += Count;
}

void OnError(png_structp Png, png_const_charp Message) {
  auto* S = static_cast<TReadState*>(png_get_error_ptr(Png));
  std::snprintf(S->Error, sizeof S->Error, "%s", Message);
  png_longjmp(Png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Reads the header and sets up the expansion to 8-bit blue, green, red, alpha.
bool ReadHeader(png_structp Png, png_infop Info, png_uint_32* Width, png_uint_32* Height) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_info(Png, Info);
  *Width = png_get_image_width(Png, Info);
  *Height = png_get_image_height(Png, Info);
  png_set_expand(Png);
  png_set_strip_16(Png);
  png_set_gray_to_rgb(Png);
  png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(Png);
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  return true;
}

bool ReadRows(png_structp Png, png_bytepp Rows) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_image(Png, Rows);
  return true;
}

// What follows the pixels (text, IEND) does not matter for the picture; a bad tail is ignored.
void ReadEnd(png_structp Png, png_infop Info) {
  if (setjmp(png_jmpbuf(Png))) return;
  png_read_end(Png, Info);
}

class TPngReader {
public:
  explicit TPngReader(TReadState& State) {
    FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &State, OnError, OnWarning);
    if (FPng) FInfo = png_create_info_struct(FPng);
    if (!FPng || !FInfo) throw EInvalidGraphic("PNG: out of memory");
    png_set_read_fn(FPng, &State, ReadData);
    png_set_chunk_malloc_max(FPng, 8 << 20);
  }
  ~TPngReader() { png_destroy_read_struct(&FPng, &FInfo, nullptr); }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;
  png_structp Png() const { return FPng; }
  png_infop Info() const { return FInfo; }

private:
  png_structp FPng = nullptr;
  png_infop FInfo = nullptr;
};

}  // namespace

void DecodePngToBitmap(const uint8_t* Data, size_t Size, TBitmap& Out) {
  TReadState State{Data, Size, 0, ""};
  TPngReader Reader(State);
  auto Fail = [&] { throw EInvalidGraphic(std::string("PNG image is not valid: ") + State.Error); };
  png_uint_32 Width = 0, Height = 0;
  if (!ReadHeader(Reader.Png(), Reader.Info(), &Width, &Height)) Fail();
  CheckPictureSize(Width, Height, 32);
  if (png_get_rowbytes(Reader.Png(), Reader.Info()) != size_t(Width) * 4) throw EInvalidGraphic("PNG image is not valid");
  TBitmap Result;
  Result.SetPixelFormat(pf32bit);
  Result.SetSize(int(Width), int(Height));
  std::vector<png_bytep> Rows(Height);
  for (png_uint_32 y = 0; y < Height; ++y) Rows[y] = Result.ScanLine(int(y));
  if (!ReadRows(Reader.Png(), Rows.data())) Fail();
  ReadEnd(Reader.Png(), Reader.Info());
  Out = std::move(Result);
}

}  // namespace kw
