// libpng reports errors by longjmp: everything that needs a destructor lives outside the
// function that calls setjmp, and the message is carried out as text.
#include "writers/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <string>

#include "platform/Exceptions.h"
#include "writers/WriteLayout.h"

namespace kw {

namespace {
// The libpng struct's I/O pointer and error pointer both lead to this one object, so the callbacks
// can reach the output and leave their message in it. Bytes belongs to EncodePng.
struct TPngOut {
  std::vector<uint8_t>* Bytes;
  std::string Error;
};

// Successive pieces arrive in file order, so appending them builds the whole file.
void WriteData(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* Out = static_cast<TPngOut*>(png_get_io_ptr(Png));
  Out->Bytes->insert(Out->Bytes->end(), Data, Data + Length);
}
void FlushData(png_structp) {}
// libpng requires that an error handler does not return. The text is copied first, then the jump
// lands at the setjmp in Encode, which returns false.
void OnError(png_structp Png, png_const_charp Message) {
  static_cast<TPngOut*>(png_get_error_ptr(Png))->Error = Message;
  png_longjmp(Png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// Frees whatever was created, on return and on a throw alike; libpng accepts null pointers here,
// as after a failed creation.
struct TPngWriteStruct {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngWriteStruct() { png_destroy_write_struct(&Png, &Info); }
};

// The libpng calls; no object with a destructor is created between setjmp and a longjmp.
bool Encode(TPngWriteStruct& S, TPngOut& Out, const TBitmap& Bitmap, const TWriteLayout& L,
            const std::vector<png_color>& Plte, const std::vector<png_byte>& Trns, png_bytepp Rows) {
  if (setjmp(png_jmpbuf(S.Png))) return false;
  png_set_write_fn(S.Png, &Out, WriteData, FlushData);
  png_set_benign_errors(S.Png, 1);  // a profile libpng finds faulty is left out, not fatal
  int ColourType = PNG_COLOR_TYPE_RGB;
  if (L.Kind == TSampleLayout::slPalette) ColourType = PNG_COLOR_TYPE_PALETTE;
  if (L.Kind == TSampleLayout::slGrey) ColourType = PNG_COLOR_TYPE_GRAY;
  if (L.Kind == TSampleLayout::slRGBA) ColourType = PNG_COLOR_TYPE_RGBA;
  png_set_IHDR(S.Png, S.Info, png_uint_32(Bitmap.Width()), png_uint_32(Bitmap.Height()), L.Bits, ColourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!Plte.empty()) png_set_PLTE(S.Png, S.Info, Plte.data(), int(Plte.size()));
  if (!Trns.empty()) png_set_tRNS(S.Png, S.Info, Trns.data(), int(Trns.size()), nullptr);
  const std::span<const uint8_t> Icc = FittingProfile(Bitmap, L);
  if (!Icc.empty())
    png_set_iCCP(S.Png, S.Info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, Icc.data(), png_uint_32(Icc.size()));
  // This stores only the row pointers; the pixels are read in png_write_png, so EncodePng must
  // keep them alive until then.
  png_set_rows(S.Png, S.Info, Rows);
  png_write_png(S.Png, S.Info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}
}  // namespace

std::vector<uint8_t> EncodePng(const TBitmap& Bitmap) {
  if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) throw EInvalidGraphic("PNG: the picture is empty.");
  const TWriteLayout L = ChooseWriteLayout(Bitmap);
  std::vector<png_color> Plte;
  std::vector<png_byte> Trns;
  if (L.Kind == TSampleLayout::slPalette) {
    // With L.Bits 4, a palette of 10 colours is padded to 16 entries, and one of 20 would be cut
    // to 16.
    for (const TPaletteEntry& E : Bitmap.Palette()) Plte.push_back({E.peRed, E.peGreen, E.peBlue});
    // Indices beyond a short palette would make the file invalid: fill up with black.
    Plte.resize(size_t(1) << L.Bits, png_color{0, 0, 0});
    const int T = Bitmap.Metadata().TransparentIndex;
    if (T >= 0 && T < int(Plte.size())) {
      // tRNS holds one alpha per palette entry from index 0, and entries it leaves out are opaque.
      // For T = 3 it becomes 255, 255, 255, 0.
      Trns.assign(size_t(T) + 1, 255);
      Trns[size_t(T)] = 0;
    }
  }
  std::vector<uint8_t> Pixels(size_t(L.RowBytes) * size_t(Bitmap.Height()));
  std::vector<png_bytep> Rows(size_t(Bitmap.Height()));
  for (int y = 0; y < Bitmap.Height(); ++y) {
    Rows[size_t(y)] = &Pixels[size_t(y) * size_t(L.RowBytes)];
    LayoutRow(Bitmap, L, y, Rows[size_t(y)]);
  }
  std::vector<uint8_t> Bytes;
  // Declared before S, so that S is destroyed first, while the object its callbacks point to still
  // exists.
  TPngOut Out{&Bytes, {}};
  TPngWriteStruct S;
  S.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Out, OnError, OnWarning);
  if (S.Png) S.Info = png_create_info_struct(S.Png);
  if (!S.Png || !S.Info) throw EInvalidGraphic("PNG: out of memory.");
  if (!Encode(S, Out, Bitmap, L, Plte, Trns, Rows.data())) throw EInvalidGraphic("PNG: " + Out.Error);
  return Bytes;
}

void WritePngFile(const TBitmap& Bitmap, const std::filesystem::path& FileName) {
  SaveEncodedFile(FileName, EncodePng(Bitmap));
}

}  // namespace kw
