// A WebP file is a RIFF container: "RIFF", size, "WEBP", then chunks. A simple file holds one
// "VP8 " (lossy) or "VP8L" (lossless) chunk; an extended one starts with "VP8X" (canvas size and
// flags) and may add "ICCP", "ANIM"/"ANMF" frames, "ALPH" and "EXIF"/"XMP " chunks. libwebp's
// demuxer walks the chunks; its decoder checks the bitstream.
#include "formats/WebpGraphic.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <string>

#include "formats/ForeignPicture.h"
#include "platform/Exceptions.h"
#include "platform/PictureMetadata.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TWebpGraphic, TBitmap)

namespace {
struct TDemuxDelete {
  void operator()(WebPDemuxer* D) const { WebPDemuxDelete(D); }
};
struct TAnimDelete {
  void operator()(WebPAnimDecoder* D) const { WebPAnimDecoderDelete(D); }
};

std::vector<uint8_t> Chunk(const WebPDemuxer* Demux, const char* FourCC) {
  WebPChunkIterator It;
  std::vector<uint8_t> Bytes;
  if (WebPDemuxGetChunk(Demux, FourCC, 1, &It)) Bytes.assign(It.chunk.bytes, It.chunk.bytes + It.chunk.size);
  WebPDemuxReleaseChunkIterator(&It);
  return Bytes;
}

// The first frame of an animation, composed on its canvas as the animation shows it.
void DecodeFirstFrame(const WebPData& Data, TBitmap& Bitmap, int W, int H) {
  WebPAnimDecoderOptions Options;
  if (!WebPAnimDecoderOptionsInit(&Options)) throw EInvalidGraphic("WebP: the library does not match its header.");
  Options.color_mode = MODE_RGBA;
  Options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, TAnimDelete> Dec(WebPAnimDecoderNew(&Data, &Options));
  uint8_t* Frame = nullptr;
  int Timestamp = 0;
  if (!Dec || !WebPAnimDecoderGetNext(Dec.get(), &Frame, &Timestamp))
    throw EInvalidGraphic("WebP: the first frame of the animation cannot be decoded.");
  SetFromRGBRows(Bitmap, W, H, Frame, size_t(W) * 4, 4);
}
}  // namespace

void TWebpGraphic::LoadFromStream(TStream& Stream) {
  const std::vector<uint8_t> File = ReadRestOfStream(Stream);
  WebPBitstreamFeatures Features;
  const VP8StatusCode Status = WebPGetFeatures(File.data(), File.size(), &Features);
  if (Status == VP8_STATUS_NOT_ENOUGH_DATA) throw EInvalidGraphic("WebP: the file is cut short.");
  if (Status != VP8_STATUS_OK) throw EInvalidGraphic("WebP: not a valid WebP file.");
  const int W = Features.width, H = Features.height;
  CheckPictureSize(W, H, 32);

  const WebPData Data{File.data(), File.size()};
  std::unique_ptr<WebPDemuxer, TDemuxDelete> Demux(WebPDemux(&Data));
  if (!Demux) throw EInvalidGraphic("WebP: the file's chunks are damaged or cut short.");
  TPictureMetadata Meta;
  const uint32_t Flags = WebPDemuxGetI(Demux.get(), WEBP_FF_FORMAT_FLAGS);
  if (Flags & ICCP_FLAG) Meta.IccProfile = Chunk(Demux.get(), "ICCP");
  if (Flags & EXIF_FLAG) Meta.Exif = StripExifPrefix(Chunk(Demux.get(), "EXIF"));

  if (Features.has_animation) {
    DecodeFirstFrame(Data, *this, W, H);
  } else {
    Clear();
    SetPixelFormat(Features.has_alpha ? pf32bit : pf24bit);
    SetSize(W, H);
    const size_t Size = size_t(BytesPerScanLine()) * size_t(H);
    const uint8_t* Ok = Features.has_alpha ? WebPDecodeBGRAInto(File.data(), File.size(), Bits(), Size, BytesPerScanLine())
                                           : WebPDecodeBGRInto(File.data(), File.size(), Bits(), Size, BytesPerScanLine());
    if (!Ok) {
      Clear();
      throw EInvalidGraphic("WebP: the picture data is damaged or cut short.");
    }
  }
  const int Orientation = ExifOrientation(Meta.Exif);
  ResetExifOrientation(Meta.Exif);
  Metadata() = std::move(Meta);
  ApplyOrientation(*this, Orientation);
}

}  // namespace kw
