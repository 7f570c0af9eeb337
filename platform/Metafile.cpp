/*
 * Refuses every load with EInvalidGraphic, writes the bytes held in FData when saving, and draws
 * nothing.
 */
#include "platform/Metafile.h"

#include "platform/Exceptions.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TMetafile, TGraphic)

void TMetafile::LoadFromStream(TStream&) { throw EInvalidGraphic("Metafile is not valid"); }
void TMetafile::SaveToStream(TStream& Stream) { Stream.WriteBuffer(FData.data(), int64_t(FData.size())); }
void TMetafile::Draw(TCanvas&, const TRect&) {}

}  // namespace kw
