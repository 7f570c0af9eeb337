#include "platform/metafile/Metafile.h"

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/QtParts.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TMetafile, TGraphic)

void TMetafile::LoadFromStream(TStream& Stream) {
  std::vector<uint8_t> Data = Stream.ReadBytes(Stream.Remaining());
  TMetafileHeader Header = ReadMetafileHeader(Data);
  // The picture is drawn through a 32-bit image of its size.
  CheckPictureSize(Header.Width, Header.Height, 32);
  FData = std::move(Data);
  FHeader = Header;
  FWidth = Header.Width;
  FHeight = Header.Height;
}

void TMetafile::SaveToStream(TStream& Stream) { Stream.WriteBuffer(FData.data(), int64_t(FData.size())); }

void TMetafile::Draw(TCanvas& Canvas, const TRect& Rect) { Play(Canvas.Bitmap(), Rect); }

void TMetafile::AssignTo(TBitmap& Dest) const {
  Dest.Clear();
  Dest.SetPixelFormat(pf24bit);
  Dest.SetSize(FWidth, FHeight);
  Dest.FillWhite();
  Play(Dest, TRect{0, 0, FWidth, FHeight});
}

// Drawing is Qt's (QPainter and its fonts), which the program opens only now.
void TMetafile::Play(TBitmap& Bitmap, const TRect& Rect) const {
  if (FData.empty() || Rect.Width() <= 0 || Rect.Height() <= 0) return;
  std::string Why;
  const TQtParts* Qt = QtParts(&Why);
  if (!Qt) throw EInvalidGraphic("Metafile: the drawing module kolwerra-qt.so cannot be loaded (" + Why + ").");
  Qt->PaintMetafile(FData, FHeader, Bitmap, Rect);
}

}  // namespace kw
