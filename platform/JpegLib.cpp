// libjpeg behind a C++ face. libjpeg reports errors through its error manager, whose error_exit
// must not return; ours long-jumps back to Guarded(), which then lets the caller throw. So that no
// C++ destructor is skipped by the jump, everything that owns memory is created before Guarded()
// runs, and the bodies passed to it hold only plain values and pointers.
#include "platform/JpegLib.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/CmykProfile.h"
#include "platform/PictureMetadata.h"
#include "platform/PixelRows.h"

namespace kw {

namespace {

// libjpeg's own buffers (the coefficients a progressive picture keeps) get at most as much
// memory as a picture's pixels may take; beyond it libjpeg fails ("Backing store not supported").
constexpr long kMaxLibjpegMemory = static_cast<long>(kMaxPixelBytes);
// Every scan of a progressive file costs a pass over the whole picture; real files have about ten.
constexpr int kMaxScans = 1000;
// Rows handed to libjpeg per call.
constexpr int kRowBatch = 16;

struct TErrorMgr {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
  int Code;
  // A premature end of a sequential file with several scans means whole scans are missing;
  // a progressive file is checked once its scans are read (CompleteOrFail).
  bool MultiScanSequential;
  bool SawEnd;  // the data ended without an end marker
};

TErrorMgr& ErrorsOf(j_common_ptr C) { return *reinterpret_cast<TErrorMgr*>(C->err); }

[[noreturn]] void FailWith(j_common_ptr C, int Code, const char* Text) {
  TErrorMgr& E = ErrorsOf(C);
  E.Code = Code;
  std::snprintf(E.Message, sizeof E.Message, "%s", Text);
  std::longjmp(E.Jump, 1);
}

[[noreturn]] void ErrorExit(j_common_ptr C) {
  char Text[JMSG_LENGTH_MAX];
  (*C->err->format_message)(C, Text);
  FailWith(C, C->err->msg_code, Text);
}

void OutputMessage(j_common_ptr) {}

// Warnings that mean pixels are missing or made up: the coded data of a scan ended early or is
// corrupt, and libjpeg would fill the rest with grey. Other warnings (extraneous bytes between
// segments, an unknown JFIF revision, a bad ICC marker) leave the picture intact.
bool IsDamage(const TErrorMgr& E, int Code) {
  switch (Code) {
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
      return true;
    // A single-scan file whose data merely lacks its end marker decodes completely (a missing
    // pixel would show as JWRN_HIT_MARKER).
    case JWRN_JPEG_EOF: return E.MultiScanSequential;
    default: return false;
  }
}

void EmitMessage(j_common_ptr C, int Level) {
  if (Level >= 0) return;  // trace messages
  TErrorMgr& E = ErrorsOf(C);
  if (IsDamage(E, C->err->msg_code)) ErrorExit(C);
  if (C->err->msg_code == JWRN_JPEG_EOF) E.SawEnd = true;
  ++C->err->num_warnings;
}

void CheckProgress(j_common_ptr C) {
  if (C->is_decompressor && reinterpret_cast<j_decompress_ptr>(C)->input_scan_number > kMaxScans)
    FailWith(C, -1, "too many scans (more than 1000)");
}

void InitErrors(TErrorMgr& E) {
  jpeg_std_error(&E.Pub);
  E.Pub.error_exit = ErrorExit;
  E.Pub.output_message = OutputMessage;
  E.Pub.emit_message = EmitMessage;
  E.Message[0] = 0;
  E.Code = 0;
  E.MultiScanSequential = false;
  E.SawEnd = false;
}

// After a progressive file's scans are read: if its data ended early, it is whole only when
// every coefficient bit of every component arrived (a scan that was sent, and ended, cleanly).
void CompleteOrFail(j_decompress_ptr D) {
  TErrorMgr& E = ErrorsOf(reinterpret_cast<j_common_ptr>(D));
  if (!E.SawEnd || !D->progressive_mode) return;
  bool Complete = D->coef_bits != nullptr;
  for (int c = 0; Complete && c < D->num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k) Complete = Complete && D->coef_bits[c][k] == 0;
  if (!Complete) {
    D->err->msg_code = JWRN_JPEG_EOF;
    ErrorExit(reinterpret_cast<j_common_ptr>(D));
  }
}

// Runs Body; false when libjpeg failed in it (the message is then in Err).
template <class TBody>
bool Guarded(TErrorMgr& Err, const TBody& Body) {
  if (setjmp(Err.Jump)) return false;
  Body();
  return true;
}

[[noreturn]] void Raise(const TErrorMgr& E) {
  if (E.Code >= 0) throw EJPEG("JPEG-Fehler #" + std::to_string(E.Code) + ": " + E.Message);
  throw EJPEG(std::string("JPEG-Fehler: ") + E.Message);
}

struct TDecompressor {
  jpeg_decompress_struct Info;
  TErrorMgr Err;
  jpeg_progress_mgr Progress;

  TDecompressor() {
    std::memset(&Info, 0, sizeof Info);
    std::memset(&Progress, 0, sizeof Progress);
    InitErrors(Err);
    Info.err = &Err.Pub;
    Progress.progress_monitor = CheckProgress;
  }
  ~TDecompressor() { jpeg_destroy_decompress(&Info); }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;

  // Creates the decompressor over Data and reads the header.
  void Open(std::span<const uint8_t> Data) {
    if (!Guarded(Err, [&] {
          jpeg_create_decompress(&Info);
          Info.progress = &Progress;
          Info.mem->max_memory_to_use = kMaxLibjpegMemory;
          jpeg_mem_src(&Info, Data.data(), static_cast<unsigned long>(Data.size()));
          jpeg_save_markers(&Info, JPEG_APP0 + 1, 0xFFFF);  // EXIF
          jpeg_save_markers(&Info, JPEG_APP0 + 2, 0xFFFF);  // ICC profile pieces
          jpeg_read_header(&Info, TRUE);
          Err.MultiScanSequential = jpeg_has_multiple_scans(&Info) && !Info.progressive_mode;
        }))
      Raise(Err);
  }

  // The first EXIF block (without its "Exif\0\0" prefix) and the colour profile.
  TPictureMetadata Metadata() {
    TPictureMetadata M;
    for (jpeg_saved_marker_ptr Mk = Info.marker_list; Mk; Mk = Mk->next)
      if (Mk->marker == JPEG_APP0 + 1 && Mk->data_length > 6 && std::memcmp(Mk->data, "Exif\0\0", 6) == 0) {
        M.Exif = StripExifPrefix({Mk->data, Mk->data_length});
        break;
      }
    JOCTET* Icc = nullptr;
    unsigned int IccLength = 0;
    if (jpeg_read_icc_profile(&Info, &Icc, &IccLength) && Icc) M.IccProfile.assign(Icc, Icc + IccLength);
    std::free(Icc);
    return M;
  }

  TJpegHeader Header() const {
    TJpegHeader H;
    H.Width = static_cast<int>(Info.image_width);
    H.Height = static_cast<int>(Info.image_height);
    switch (Info.jpeg_color_space) {
      case JCS_GRAYSCALE: H.Colour = TJpegColour::jcGrey; break;
      case JCS_CMYK:
      case JCS_YCCK: H.Colour = TJpegColour::jcCMYK; break;
      default: H.Colour = TJpegColour::jcColour; break;
    }
    H.Progressive = Info.progressive_mode;
    return H;
  }
};

// a * b / 255, rounded
inline int MulDiv255(int A, int B) {
  int T = A * B + 128;
  return ((T >> 8) + T) >> 8;
}

// CMYK samples to blue, green, red. Files with an Adobe marker (Photoshop's, and every CMYK or
// YCCK file libjpeg reads from it) store the inks inverted: 255 means no ink.
void CMYKRowToBGR(const uint8_t* In, uint8_t* Out, int Width, bool Inverted) {
  const int Flip = Inverted ? 255 : 0;
  for (int x = 0; x < Width; ++x, In += 4, Out += 3) {
    int NotK = 255 - (In[3] ^ Flip);
    Out[0] = uint8_t(NotK - MulDiv255(In[2] ^ Flip, NotK));
    Out[1] = uint8_t(NotK - MulDiv255(In[1] ^ Flip, NotK));
    Out[2] = uint8_t(NotK - MulDiv255(In[0] ^ Flip, NotK));
  }
}

// A destination that collects the compressed data in one growing malloc'ed buffer (libjpeg's
// callbacks must not throw, so no std::vector here).
struct TMemoryDestination {
  jpeg_destination_mgr Pub;
  uint8_t* Buffer = nullptr;
  size_t Capacity = 0;

  TMemoryDestination() {
    std::memset(&Pub, 0, sizeof Pub);
    Pub.init_destination = Init;
    Pub.empty_output_buffer = Grow;
    Pub.term_destination = [](j_compress_ptr) {};
  }
  ~TMemoryDestination() { std::free(Buffer); }
  TMemoryDestination(const TMemoryDestination&) = delete;
  TMemoryDestination& operator=(const TMemoryDestination&) = delete;

  size_t Length() const { return Capacity - Pub.free_in_buffer; }

  static TMemoryDestination& Of(j_compress_ptr C) { return *reinterpret_cast<TMemoryDestination*>(C->dest); }
  static void Init(j_compress_ptr C) {
    TMemoryDestination& D = Of(C);
    if (!D.Buffer) {
      D.Capacity = 64 * 1024;
      D.Buffer = static_cast<uint8_t*>(std::malloc(D.Capacity));
      if (!D.Buffer) ERREXIT(C, JERR_OUT_OF_MEMORY);
    }
    D.Pub.next_output_byte = D.Buffer;
    D.Pub.free_in_buffer = D.Capacity;
  }
  // Called when the buffer is full (all of it is data).
  static boolean Grow(j_compress_ptr C) {
    TMemoryDestination& D = Of(C);
    size_t Old = D.Capacity;
    auto* Bigger = static_cast<uint8_t*>(std::realloc(D.Buffer, Old * 2));
    if (!Bigger) ERREXIT(C, JERR_OUT_OF_MEMORY);
    D.Buffer = Bigger;
    D.Capacity = Old * 2;
    D.Pub.next_output_byte = D.Buffer + Old;
    D.Pub.free_in_buffer = D.Capacity - Old;
    return TRUE;
  }
};

struct TCompressor {
  jpeg_compress_struct Info;
  TErrorMgr Err;
  TMemoryDestination Destination;

  TCompressor() {
    std::memset(&Info, 0, sizeof Info);
    InitErrors(Err);
    Info.err = &Err.Pub;
  }
  ~TCompressor() { jpeg_destroy_compress(&Info); }
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;
};

}  // namespace

TJpegHeader ReadJpegHeader(std::span<const uint8_t> Data) {
  TDecompressor D;
  D.Open(Data);
  TJpegHeader H = D.Header();
  // The picture is shown upright: orientations 5..8 exchange its sides.
  if (ExifOrientation(D.Metadata().Exif) >= 5) std::swap(H.Width, H.Height);
  return H;
}

void DecodeJpeg(std::span<const uint8_t> Data, bool Smoothing, TBitmap& Bitmap) {
  TDecompressor D;
  D.Open(Data);
  const TJpegHeader H = D.Header();
  TPictureMetadata Meta = D.Metadata();  // the saved markers last only until the decoding ends
  const bool Grey = H.Colour == TJpegColour::jcGrey, CMYK = H.Colour == TJpegColour::jcCMYK;
  D.Info.out_color_space = Grey ? JCS_GRAYSCALE : CMYK ? JCS_CMYK : JCS_EXT_BGR;
  D.Info.scale_num = D.Info.scale_denom = 1;
  D.Info.dct_method = JDCT_ISLOW;
  D.Info.do_block_smoothing = Smoothing;
  const bool Inverted = D.Info.saw_Adobe_marker;
  // CMYK goes through the file's own profile where it has one; the pixels are sRGB afterwards.
  const TCmykProfile Profile(CMYK ? std::span<const uint8_t>(Meta.IccProfile) : std::span<const uint8_t>(), 8, Inverted);
  if (Profile.Usable()) Meta.IccProfile.clear();

  CheckPictureSize(H.Width, H.Height, Grey ? 8 : 24);
  // Huffman coding spends at least one bit on every block of the first component, so a file
  // shorter than that is cut off: refuse it before allocating a picture it cannot fill.
  // (Arithmetic coding can spend less.)
  const jpeg_component_info& First = D.Info.comp_info[0];
  if (!D.Info.arith_code && int64_t(Data.size()) < int64_t(First.width_in_blocks) * First.height_in_blocks / 8) {
    D.Err.Code = JWRN_JPEG_EOF;
    std::snprintf(D.Err.Message, sizeof D.Err.Message, "%s", "Premature end of JPEG file");
    Raise(D.Err);
  }
  Bitmap.Clear();
  Bitmap.SetPixelFormat(Grey ? pf8bit : pf24bit);
  if (Grey) Bitmap.SetPalette(GreyPalette());
  // libjpeg delivers every row (a cut file's missing rows come grey) or the file is refused.
  Bitmap.SetSizeForRows(H.Width, H.Height);
  std::vector<uint8_t> CMYKRows(CMYK ? size_t(H.Width) * 4 * kRowBatch : 0);

  uint8_t* const Pixels = Bitmap.Bits();
  const size_t Stride = static_cast<size_t>(Bitmap.BytesPerScanLine());
  uint8_t* const CMYKBuffer = CMYKRows.data();
  const int Width = H.Width, Height = H.Height;
  if (!Guarded(D.Err, [&] {
        jpeg_start_decompress(&D.Info);  // reads all scans of a progressive file
        CompleteOrFail(&D.Info);
        const int Expected = Grey ? 1 : CMYK ? 4 : 3;
        if (D.Info.output_components != Expected || int(D.Info.output_width) != Width ||
            int(D.Info.output_height) != Height)
          FailWith(reinterpret_cast<j_common_ptr>(&D.Info), -1, "unexpected output layout");
        while (D.Info.output_scanline < D.Info.output_height) {
          const int First = static_cast<int>(D.Info.output_scanline);
          const int Count = std::min(kRowBatch, Height - First);
          JSAMPROW Rows[kRowBatch];
          for (int i = 0; i < Count; ++i)
            Rows[i] = CMYK ? CMYKBuffer + size_t(i) * Width * 4 : Pixels + size_t(First + i) * Stride;
          const int Got = static_cast<int>(jpeg_read_scanlines(&D.Info, Rows, JDIMENSION(Count)));
          if (Got <= 0) FailWith(reinterpret_cast<j_common_ptr>(&D.Info), -1, "no rows decoded");
          if (CMYK)
            for (int i = 0; i < Got; ++i) {
              const uint8_t* In = CMYKBuffer + size_t(i) * Width * 4;
              uint8_t* Out = Pixels + size_t(First + i) * Stride;
              if (Profile.Usable()) Profile.RowToBgr(In, Out, uint32_t(Width));
              else CMYKRowToBGR(In, Out, Width, Inverted);
            }
        }
        jpeg_finish_decompress(&D.Info);
      }))
    Raise(D.Err);
  const int Orientation = ExifOrientation(Meta.Exif);
  ResetExifOrientation(Meta.Exif);
  Bitmap.Metadata() = std::move(Meta);
  ApplyOrientation(Bitmap, Orientation);
}

std::vector<uint8_t> EncodeJpeg(const TBitmap& Bitmap, int Quality, bool Progressive) {
  TCompressor C;
  const TPixelFormat Format = Bitmap.PixelFormat();
  // 24- and 32-bit rows go to libjpeg as they are (blue, green, red order); other formats are
  // converted a row at a time.
  const bool Direct = Format == pf24bit || Format == pfDevice || Format == pf32bit;
  const bool ThreeBytes = Format == pf24bit || Format == pfDevice;
  const int Width = Bitmap.Width(), Height = Bitmap.Height();
  std::vector<uint8_t> Row(Direct ? 0 : size_t(Width) * 4);
  uint8_t* const RowBuffer = Row.data();
  const TRowsToBGRA ToBGRA(Format, Bitmap.Palette());
  // What the picture carries: its EXIF block (when it fits one marker) and an RGB profile (the
  // file's pixels are always colour).
  const TPictureMetadata& Meta = Bitmap.Metadata();
  std::vector<uint8_t> Exif;
  if (!Meta.Exif.empty() && Meta.Exif.size() <= 65533 - 6) {
    Exif.resize(6 + Meta.Exif.size());
    std::memcpy(Exif.data(), "Exif\0", 6);  // the name and a zero byte, then the literal's own
    std::copy(Meta.Exif.begin(), Meta.Exif.end(), Exif.begin() + 6);
  }
  const bool Icc = IccColourSpace(Meta.IccProfile) == "RGB ";

  if (!Guarded(C.Err, [&] {
        jpeg_create_compress(&C.Info);
        C.Info.dest = &C.Destination.Pub;
        C.Info.image_width = JDIMENSION(Width);
        C.Info.image_height = JDIMENSION(Height);
        C.Info.input_components = ThreeBytes ? 3 : 4;
        C.Info.in_color_space = ThreeBytes ? JCS_EXT_BGR : JCS_EXT_BGRX;
        jpeg_set_defaults(&C.Info);
        jpeg_set_quality(&C.Info, Quality, TRUE);
        if (Progressive) jpeg_simple_progression(&C.Info);
        jpeg_start_compress(&C.Info, TRUE);
        if (!Exif.empty()) jpeg_write_marker(&C.Info, JPEG_APP0 + 1, Exif.data(), unsigned(Exif.size()));
        if (Icc) jpeg_write_icc_profile(&C.Info, Meta.IccProfile.data(), unsigned(Meta.IccProfile.size()));
        while (C.Info.next_scanline < C.Info.image_height) {
          const int y = static_cast<int>(C.Info.next_scanline);
          JSAMPROW Rows[1];
          if (Direct) {
            Rows[0] = const_cast<uint8_t*>(Bitmap.Bits()) + size_t(y) * size_t(Bitmap.BytesPerScanLine());
          } else {
            ToBGRA(Bitmap.ScanLine(y), Width, RowBuffer);
            Rows[0] = RowBuffer;
          }
          jpeg_write_scanlines(&C.Info, Rows, 1);
        }
        jpeg_finish_compress(&C.Info);
      }))
    Raise(C.Err);
  return std::vector<uint8_t>(C.Destination.Buffer, C.Destination.Buffer + C.Destination.Length());
}

}  // namespace kw
