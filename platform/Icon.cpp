#include "platform/Icon.h"

#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TIcon, TGraphic)

void TIcon::LoadFromStream(TStream&) { throw EInvalidGraphic("Icon image is not valid"); }
void TIcon::SaveToStream(TStream& Stream) { Stream.WriteBuffer(FData.data(), int64_t(FData.size())); }
void TIcon::Draw(TCanvas&, const TRect&) {}

}  // namespace kw
