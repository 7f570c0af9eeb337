#include "platform/JPEGImage.h"

#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TJPEGImage, TGraphic)

void TJPEGImage::LoadFromStream(TStream&) { throw EInvalidGraphic("JPEG error"); }
void TJPEGImage::SaveToStream(TStream& Stream) { Stream.WriteBuffer(FData.data(), int64_t(FData.size())); }
void TJPEGImage::Draw(TCanvas&, const TRect&) {}
void TJPEGImage::AssignTo(TBitmap&) const { throw EInvalidGraphic("JPEG error"); }
void TJPEGImage::Assign(const TBitmap& Source) { FBitmap = Source; FNeedsCompress = true; }
void TJPEGImage::Compress() {}
void TJPEGImage::SetCompressionQuality(int Value) { FQuality = Value; FNeedsCompress = !FBitmap.Empty(); }
void TJPEGImage::SetProgressiveEncoding(bool Value) { FProgressive = Value; FNeedsCompress = !FBitmap.Empty(); }

}  // namespace kw
