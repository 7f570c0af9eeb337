// A JPEG XL file is either a bare codestream (FF 0A) or an ISO-style box container ("JXL "
// signature box, "ftyp", then "jxlc" or "jxlp" codestream boxes and metadata boxes like "Exif").
// The codestream's header gives the size, bit depth, alpha and orientation, then the colour
// encoding (an enumerated space or an ICC profile), then the frames. libjxl's decoder reports
// these as events; it is given the whole file at once and stops after the first full frame.
#include "formats/JxlGraphic.h"

#include <jxl/decode.h>

#include <memory>
#include <string>

#include "formats/ForeignPicture.h"
#include "platform/Exceptions.h"
#include "platform/SharedLibrary.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TJxlGraphic, TBitmap)

namespace {
// The library's functions, looked up when the first such file is read.
#define KW_JXL_FUNCTIONS(F) \
  F(JxlDecoderCloseInput) \
  F(JxlDecoderCreate) \
  F(JxlDecoderDestroy) \
  F(JxlDecoderGetBasicInfo) \
  F(JxlDecoderGetColorAsEncodedProfile) \
  F(JxlDecoderGetColorAsICCProfile) \
  F(JxlDecoderGetICCProfileSize) \
  F(JxlDecoderImageOutBufferSize) \
  F(JxlDecoderProcessInput) \
  F(JxlDecoderSetImageOutBuffer) \
  F(JxlDecoderSetInput) \
  F(JxlDecoderSubscribeEvents) \
  F(JxlSignatureCheck)

KW_LIBRARY_TABLE(TJxlApi, Jxl, KW_JXL_FUNCTIONS, KW_LIBJXL_SONAME, "JPEG XL")

struct TJxlDelete {
  void operator()(JxlDecoder* D) const { Jxl().JxlDecoderDestroy(D); }
};

bool IsSRGB(const JxlColorEncoding& C) {
  return (C.color_space == JXL_COLOR_SPACE_RGB || C.color_space == JXL_COLOR_SPACE_GRAY) &&
         C.white_point == JXL_WHITE_POINT_D65 && C.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
         (C.color_space == JXL_COLOR_SPACE_GRAY || C.primaries == JXL_PRIMARIES_SRGB);
}

[[noreturn]] void Fail(const char* What) { throw EInvalidGraphic(std::string("JPEG XL: ") + What); }
}  // namespace

void TJxlGraphic::LoadFromStream(TStream& Stream) {
  const std::vector<uint8_t> File = ReadRestOfStream(Stream);
  const JxlSignature Sig = Jxl().JxlSignatureCheck(File.data(), File.size());
  if (Sig == JXL_SIG_NOT_ENOUGH_BYTES) Fail("the file is cut short.");
  if (Sig != JXL_SIG_CODESTREAM && Sig != JXL_SIG_CONTAINER) Fail("not a valid JPEG XL file.");

  std::unique_ptr<JxlDecoder, TJxlDelete> Dec(Jxl().JxlDecoderCreate(nullptr));
  if (!Dec) Fail("out of memory.");
  JxlDecoder* D = Dec.get();
  if (Jxl().JxlDecoderSubscribeEvents(D, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS)
    Fail("the decoder cannot be set up.");
  Jxl().JxlDecoderSetInput(D, File.data(), File.size());
  Jxl().JxlDecoderCloseInput(D);

  const JxlPixelFormat Format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  JxlBasicInfo Info{};
  std::vector<uint8_t> Pixels;
  TPictureMetadata Meta;
  for (;;) {
    const JxlDecoderStatus S = Jxl().JxlDecoderProcessInput(D);
    switch (S) {
      case JXL_DEC_ERROR: Fail("the file is damaged.");
      case JXL_DEC_NEED_MORE_INPUT: Fail("the file is cut short.");
      case JXL_DEC_BASIC_INFO:
        if (Jxl().JxlDecoderGetBasicInfo(D, &Info) != JXL_DEC_SUCCESS) Fail("the header cannot be read.");
        // The shown size (after orientation) holds the same pixels as the coded one.
        CheckPictureSize(Info.xsize, Info.ysize, 32);
        break;
      case JXL_DEC_COLOR_ENCODING: {
        JxlColorEncoding Encoding;
        const bool Enumerated =
            Jxl().JxlDecoderGetColorAsEncodedProfile(D, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &Encoding) == JXL_DEC_SUCCESS;
        size_t Size = 0;
        if (!(Enumerated && IsSRGB(Encoding)) &&
            Jxl().JxlDecoderGetICCProfileSize(D, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &Size) == JXL_DEC_SUCCESS && Size) {
          Meta.IccProfile.resize(Size);
          if (Jxl().JxlDecoderGetColorAsICCProfile(D, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, Meta.IccProfile.data(), Size) !=
              JXL_DEC_SUCCESS)
            Meta.IccProfile.clear();
        }
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        size_t Size = 0;
        if (Jxl().JxlDecoderImageOutBufferSize(D, &Format, &Size) != JXL_DEC_SUCCESS ||
            Size != size_t(Info.xsize) * Info.ysize * 4)
          Fail("the picture's size does not match its header.");
        Pixels.resize(Size);
        if (Jxl().JxlDecoderSetImageOutBuffer(D, &Format, Pixels.data(), Size) != JXL_DEC_SUCCESS)
          Fail("the decoder refuses the output buffer.");
        break;
      }
      case JXL_DEC_FULL_IMAGE:
      case JXL_DEC_SUCCESS: {
        if (Pixels.empty()) Fail("the file holds no picture.");
        // Frames after the first (an animation) are not decoded.
        // Orientations 5..8 turn the picture a quarter: the output has the sides exchanged.
        const bool Turned = Info.orientation >= JXL_ORIENT_TRANSPOSE;
        const int W = int(Turned ? Info.ysize : Info.xsize), H = int(Turned ? Info.xsize : Info.ysize);
        SetFromRGBRows(*this, W, H, Pixels.data(), size_t(W) * 4, 4);
        if (!Info.alpha_bits) SetPixelFormat(pf24bit);
        Metadata() = std::move(Meta);
        return;
      }
      default: break;
    }
  }
}

}  // namespace kw
