// The only file that calls libpng's setjmp-based interface. No C++ object with a destructor lives
// in a frame that longjmp may leave: each protected step below touches only plain pointers and
// turns a longjmp into an exception once it is back in its own frame.
#include "platform/PngLib.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace kw {

namespace {

// libpng's message of an error goes into the caller's TPngErrorText, where the protected step
// that longjmp returns to finds it.
void OnError(png_structp Png, png_const_charp Message) {
  // libpng requires an error handler not to return, so this ends in the jump back to the setjmp of
  // the running protected step. A message longer than the buffer is cut and still terminated.
  auto* E = static_cast<TPngErrorText*>(png_get_error_ptr(Png));
  if (E) std::snprintf(E->data(), E->size(), "%s", Message ? Message : "");
  png_longjmp(Png, 1);
}
// An empty handler rather than a null one, for which libpng would print warnings to stderr.
void OnWarning(png_structp, png_const_charp) {}

void ReadData(png_structp Png, png_bytep Out, png_size_t Count) {
  auto* S = static_cast<TPngReader::TSource*>(png_get_io_ptr(Png));
  bool Short;
  if (S->Stream) {
    try {
      Short = int64_t(Count) > S->Stream->Remaining();
      if (!Short) S->Stream->ReadBuffer(Out, int64_t(Count));
    } catch (const std::exception&) {
      Short = true;
    }
  } else {
    // Pos never passes the size, so the subtraction cannot wrap: with 100 bytes and Pos at 96, a
    // request for 8 exceeds the 4 left and is short, and Pos stays put.
    Short = Count > S->Data.size() - S->Pos;
    if (!Short) std::memcpy(Out, S->Data.data() + S->Pos, Count);
    S->Pos += Short ? 0 : Count;
  }
  // Leaves libpng only once any exception above is gone.
  if (Short) png_error(Png, "unexpected end of data");
}

struct TOutput {
  std::vector<uint8_t> Bytes;
  bool OutOfMemory = false;
};

void WriteData(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* Out = static_cast<TOutput*>(png_get_io_ptr(Png));
  try {
    Out->Bytes.insert(Out->Bytes.end(), Data, Data + Length);
  } catch (const std::bad_alloc&) {
    // Only a flag is set here; jumping out of the handler would leave the caught exception
    // unfinished.
    Out->OutOfMemory = true;
  }
  if (Out->OutOfMemory) png_error(Png, "out of memory");
}

bool ProtectedReadHeader(png_structp Png, png_infop Info, TPngDelivery Delivery, TPngRowLayout& Source) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_info(Png, Info);
  const int BitDepth = png_get_bit_depth(Png, Info);
  const int ColorType = png_get_color_type(Png, Info);
  // Taken before png_read_update_info, after which the getters describe the converted rows
  // instead.
  Source.SourceBitDepth = BitDepth, Source.SourceColorType = ColorType;
  Source.Interlaced = png_get_interlace_type(Png, Info) != PNG_INTERLACE_NONE;
  if (Delivery == TPngDelivery::BGRA || Delivery == TPngDelivery::BGR) {
    png_set_expand(Png);
    png_set_strip_16(Png);
    png_set_gray_to_rgb(Png);
    // The filler goes only to pixels without alpha. BGR delivery does not strip an alpha channel,
    // so a file with transparency still shows it in ColorType, which PngRowsReadDirectly tests.
    if (Delivery == TPngDelivery::BGRA) png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(Png);
  } else {
    png_set_invert_alpha(Png);
    if (ColorType == PNG_COLOR_TYPE_PALETTE && BitDepth <= 8) png_set_expand(Png);
    if (ColorType == PNG_COLOR_TYPE_GRAY && BitDepth < 8) png_set_expand(Png);
    if (png_get_valid(Png, Info, PNG_INFO_tRNS) == PNG_INFO_tRNS) png_set_expand(Png);
    if (BitDepth < 8) png_set_packing(Png);
    // PNG stores 16-bit samples high byte first; this delivers them low byte first.
    if (BitDepth == 16) png_set_swap(Png);
  }
  png_set_interlace_handling(Png);
  // Must follow the transformations above, since it fixes the row size that ReadHeader reports.
  png_read_update_info(Png, Info);
  return true;
}

bool ProtectedReadImage(png_structp Png, png_bytepp Rows) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_image(Png, Rows);
  return true;
}

// An error after the last row is dropped, as the pixels are complete by then.
void ProtectedReadEnd(png_structp Png, png_infop Info) {
  if (setjmp(png_jmpbuf(Png))) return;
  png_read_end(Png, Info);
}

bool ProtectedWrite(png_structp Png, png_infop Info, const TPngRowLayout& L, png_bytepp Rows) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_IHDR(Png, Info, L.Width, L.Height, L.BitDepth, L.ColorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(Png, Info);
  // Set after the header is written, so they act on the rows alone. They mirror the non-BGR branch
  // of ProtectedReadHeader: callers pass inverted alpha and 16-bit samples low byte first.
  png_set_invert_alpha(Png);
  if (L.BitDepth == 16) png_set_swap(Png);
  png_write_image(Png, Rows);
  png_write_end(Png, nullptr);
  return true;
}

}  // namespace

// The stream is borrowed and must outlive the reader.
TPngReader::TPngReader(TStream& Stream, size_t ChunkLimit) {
  FSource.Stream = &Stream;
  Create(ChunkLimit);
}

TPngReader::TPngReader(std::span<const uint8_t> Data, size_t ChunkLimit) {
  FSource.Data = Data;
  Create(ChunkLimit);
}

// libpng is given the addresses of FError and FSource, so the reader must stay where it is while
// in use.
void TPngReader::Create(size_t ChunkLimit) {
  FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &FError, OnError, OnWarning);
  if (FPng) FInfo = png_create_info_struct(FPng);
  if (!FPng || !FInfo) {
    // A constructor that throws gets no destructor call, so whatever was created is released here.
    png_destroy_read_struct(FPng ? &FPng : nullptr, nullptr, nullptr);
    throw EPng("out of memory");
  }
  png_set_read_fn(FPng, &FSource, ReadData);
  // libpng reserves a chunk's declared length before reading it: the ancillary chunks nothing
  // here uses are skipped unread (a 1.4 GB sPLT or text chunk in a small file otherwise costs
  // that much), and the ones kept (the profile, transparency) are capped.
  static constexpr png_byte kUnused[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
                                        "sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(FPng, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  // Each name takes five bytes, four letters and a zero, the last zero being the literal's own: 85
  // / 5 = 17 names.
  png_set_keep_unknown_chunks(FPng, PNG_HANDLE_CHUNK_NEVER, kUnused, int(sizeof kUnused / 5));
  // A limit of 0 means no limit to libpng, so it is replaced by the default here.
  png_set_chunk_malloc_max(FPng, ChunkLimit ? ChunkLimit : kDefaultChunkLimit);
}

TPngReader::~TPngReader() { png_destroy_read_struct(&FPng, &FInfo, nullptr); }

// Call this before ReadImage. The Source fields and Interlaced describe the file, the rest the
// delivered rows: a 16-bit RGB file 100 pixels wide read as BGRA gives SourceBitDepth 16, BitDepth
// 8 and RowBytes 400.
TPngRowLayout TPngReader::ReadHeader(TPngDelivery Delivery) {
  TPngRowLayout L;
  if (!ProtectedReadHeader(FPng, FInfo, Delivery, L)) throw EPng(FError.data());
  L.Width = png_get_image_width(FPng, FInfo);
  L.Height = png_get_image_height(FPng, FInfo);
  L.BitDepth = png_get_bit_depth(FPng, FInfo);
  L.ColorType = png_get_color_type(FPng, FInfo);
  L.RowBytes = png_get_rowbytes(FPng, FInfo);
  return L;
}

// Rows needs one pointer for each row of the picture, each with room for RowBytes bytes.
void TPngReader::ReadImage(uint8_t* const* Rows) {
  if (!ProtectedReadImage(FPng, const_cast<png_bytepp>(Rows))) throw EPng(FError.data());
}

void TPngReader::ReadEnd() { ProtectedReadEnd(FPng, FInfo); }

// Holds a profile only after ReadHeader. The bytes are copied because libpng owns them and frees
// them with FInfo.
std::vector<uint8_t> TPngReader::IccProfile() const {
  png_charp Name = nullptr;
  png_bytep Profile = nullptr;
  png_uint_32 Length = 0;
  int Compression = 0;
  if (!png_get_iCCP(FPng, FInfo, &Name, &Compression, &Profile, &Length) || !Profile) return {};
  return std::vector<uint8_t>(Profile, Profile + Length);
}

std::vector<uint8_t> EncodePng(const TPngRowLayout& Layout, const uint8_t* const* Rows) {
  TPngErrorText Error{};
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Error, OnError, OnWarning);
  png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
  // Declared in this frame, which the jump returns into rather than leaves, so its destructor
  // still runs after a failed write.
  TOutput Out;
  const bool Created = Png && Info;
  bool Ok = Created;
  if (Created) {
    png_set_write_fn(Png, &Out, WriteData, nullptr);
    Ok = ProtectedWrite(Png, Info, Layout, const_cast<png_bytepp>(Rows));
  }
  png_destroy_write_struct(Png ? &Png : nullptr, Info ? &Info : nullptr);
  // The message lives in Error, not in libpng's memory, so it is still readable after the destroy
  // call.
  if (!Ok) throw EPng(Created ? Error.data() : "out of memory");
  return std::move(Out.Bytes);
}

}  // namespace kw
