/*
 * Encodes a bitmap to WebP in memory through libwebp. EncodeWebp turns a transparent palette index
 * into alpha, checks the size, fills a libwebp configuration and picture, and encodes into a
 * memory buffer. A second pass through the mux library follows when there is an RGB profile or an
 * EXIF block to store. The file writer and the preview round trip both go through EncodeWebp, and
 * a libwebp failure there leaves as EInvalidGraphic.
 */
#include "writers/WebpWriter.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <string>

#include "formats/WebpGraphic.h"
#include "platform/Exceptions.h"
#include "platform/PictureMetadata.h"
#include "writers/WriteLayout.h"

namespace kw {

namespace {
// The text is appended to "WebP: ". EncodeWebp also uses the bad-dimension text for its own size
// check, so both ways of finding an oversized picture read alike.
const char* EncodingError(WebPEncodingError E) {
  switch (E) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory.";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "the picture is larger than 16383 x 16383 pixels.";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "the picture is too large for a lossy frame.";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "the file would be larger than 4 GiB.";
    default: return "the picture cannot be encoded.";
  }
}

// WebPPictureFree releases the pixel buffers but not the struct itself, so a unique_ptr with this
// deleter can guard a WebPPicture on the stack.
struct TPictureFree {
  void operator()(WebPPicture* P) const { WebPPictureFree(P); }
};
struct TMuxDelete {
  void operator()(WebPMux* M) const { WebPMuxDelete(M); }
};

// Puts the profile and the EXIF block beside the encoded image.
std::vector<uint8_t> AddChunks(const std::vector<uint8_t>& Image, const TPictureMetadata& Meta) {
  std::unique_ptr<WebPMux, TMuxDelete> Mux(WebPMuxNew());
  if (!Mux) throw EInvalidGraphic("WebP: out of memory.");
  // WebPData holds just a pointer and a length, and the 0 passed to the mux calls means "do not
  // copy". Image and Meta must therefore stay unchanged until WebPMuxAssemble has run.
  const WebPData Bitstream{Image.data(), Image.size()};
  bool Ok = WebPMuxSetImage(Mux.get(), &Bitstream, 0) == WEBP_MUX_OK;
  if (Ok && !Meta.IccProfile.empty()) {
    const WebPData Icc{Meta.IccProfile.data(), Meta.IccProfile.size()};
    Ok = WebPMuxSetChunk(Mux.get(), "ICCP", &Icc, 0) == WEBP_MUX_OK;
  }
  if (Ok && !Meta.Exif.empty()) {
    const WebPData Exif{Meta.Exif.data(), Meta.Exif.size()};
    Ok = WebPMuxSetChunk(Mux.get(), "EXIF", &Exif, 0) == WEBP_MUX_OK;
  }
  WebPData Out;
  WebPDataInit(&Out);
  if (!Ok || WebPMuxAssemble(Mux.get(), &Out) != WEBP_MUX_OK) {
    WebPDataClear(&Out);
    throw EInvalidGraphic("WebP: the colour profile or EXIF block cannot be added.");
  }
  // The assembled bytes belong to libwebp, so they are copied out before WebPDataClear frees them.
  std::vector<uint8_t> Result(Out.bytes, Out.bytes + Out.size);
  WebPDataClear(&Out);
  return Result;
}
}  // namespace

std::vector<uint8_t> EncodeWebp(const TBitmap& Picture, const TWebpSettings& Settings) {
  TBitmap Expanded;
  const TBitmap& Bitmap = WithIndexAsAlpha(Picture, Expanded);
  const int W = Bitmap.Width(), H = Bitmap.Height();
  if (W <= 0 || H <= 0) throw EInvalidGraphic("WebP: the picture is empty.");
  if (W > WEBP_MAX_DIMENSION || H > WEBP_MAX_DIMENSION)
    throw EInvalidGraphic(std::string("WebP: ") + EncodingError(VP8_ENC_ERROR_BAD_DIMENSION));
  WebPConfig Config;
  if (!WebPConfigInit(&Config)) throw EInvalidGraphic("WebP: the library does not match its header.");
  // Out-of-range settings are pulled in rather than refused: 130 becomes 100, -5 becomes 0.
  Config.quality = float(std::clamp(Settings.Quality, 0, 100));
  if (Settings.Lossless) {
    Config.lossless = 1;
    // Without exact, libwebp may change the colours of fully transparent pixels to compress
    // better.
    Config.exact = 1;
    Config.quality = 75;  // effort, not loss: libwebp's balanced setting
  }
  Config.method = 4;
  if (!WebPValidateConfig(&Config)) throw EInvalidGraphic("WebP: invalid settings.");

  WebPPicture Raw;
  if (!WebPPictureInit(&Raw)) throw EInvalidGraphic("WebP: the library does not match its header.");
  std::unique_ptr<WebPPicture, TPictureFree> Guard(&Raw);
  // This selects ARGB or YUV storage at import, so it must be set before the import call. Lossless
  // needs ARGB, because the YUV form already loses colour detail.
  Raw.use_argb = Settings.Lossless ? 1 : 0;
  Raw.width = W, Raw.height = H;
  // Rows in blue, green, red, alpha; pictures without transparency are imported without alpha,
  // so libwebp does not store an alpha plane for them.
  const bool Alpha = HasTransparentPixels(Bitmap);
  std::vector<uint8_t> Pixels(size_t(W) * H * 4);
  for (int y = 0; y < H; ++y) Bitmap.ReadRowBGRA(y, &Pixels[size_t(y) * W * 4]);
  if (!Alpha)
    for (size_t i = 3; i < Pixels.size(); i += 4) Pixels[i] = 255;
  const int Ok = Alpha ? WebPPictureImportBGRA(&Raw, Pixels.data(), W * 4) : WebPPictureImportBGRX(&Raw, Pixels.data(), W * 4);
  if (!Ok) throw EInvalidGraphic("WebP: out of memory.");

  WebPMemoryWriter Writer;
  WebPMemoryWriterInit(&Writer);
  Raw.writer = WebPMemoryWrite;
  Raw.custom_ptr = &Writer;
  const bool Encoded = WebPEncode(&Config, &Raw);
  // The buffer is copied and cleared before Encoded is tested, so a failed encode releases it too;
  // Image then holds whatever was written so far and is dropped by the throw.
  std::vector<uint8_t> Image(Writer.mem, Writer.mem + Writer.size);
  WebPMemoryWriterClear(&Writer);
  if (!Encoded) throw EInvalidGraphic(std::string("WebP: ") + EncodingError(Raw.error_code));

  // This is a copy, so clearing the profile below leaves the caller's bitmap as it was.
  TPictureMetadata Meta = Bitmap.Metadata();
  if (IccColourSpace(Meta.IccProfile) != "RGB ") Meta.IccProfile.clear();  // WebP pixels are always colour
  // The encoder's output is already a complete WebP file, so without extra chunks the mux pass is
  // skipped.
  if (Meta.IccProfile.empty() && Meta.Exif.empty()) return Image;
  return AddChunks(Image, Meta);
}

size_t WebpRoundTrip(const TBitmap& Source, int Quality, TBitmap& Result) {
  // The size returned below counts the whole file, including any profile and EXIF chunks that
  // Source carries.
  const std::vector<uint8_t> Bytes = EncodeWebp(Source, {Quality, false});
  TMemoryStream Stream(Bytes);
  TWebpGraphic Decoded;
  Decoded.LoadFromStream(Stream);
  Result.Assign(Decoded);
  return Bytes.size();
}

void WriteWebpFile(const TBitmap& Bitmap, const TWebpSettings& Settings, const std::filesystem::path& FileName) {
  // The encoding is finished before SaveEncodedFile is entered, so a picture that cannot be
  // encoded never gets as far as the file.
  SaveEncodedFile(FileName, EncodeWebp(Bitmap, Settings));
}

}  // namespace kw
