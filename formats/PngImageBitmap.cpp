// A PNG picture handed over as a bitmap: with its own alpha, for targets that keep transparency,
// or read straight into the bitmap's rows, for opaque pictures on targets that do not.
#include <algorithm>
#include <memory>

#include "formats/PngImage.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/PngDirectRows.h"
#include "platform/PngLib.h"
#include "platform/Streams.h"

namespace kw {

void TPngGraphic::AssignTo(TBitmap& Dest) const {
  const TPngImage* I = FImage.get();
  const int SampleBytes = I ? I->FBitDepth / 8 : 0;
  if (!I || I->FData.empty() || SampleBytes < 1) throw EConvertError("Cannot assign an empty TPngGraphic to a TBitmap");
  const int Samples = I->FBytesPerPixel / SampleBytes;
  const bool Alpha = Samples == 2 || Samples == 4, Colour = Samples >= 3;
  Dest.Clear();
  Dest.SetPixelFormat(Alpha ? pf32bit : Colour ? pf24bit : pf8bit);
  if (!Alpha && !Colour) Dest.SetPalette(GreyPalette());
  Dest.SetSizeForRows(I->FWidth, I->FHeight);  // every row is set below
  Dest.Metadata().IccProfile = I->FIccProfile;
  const int Step = Alpha ? 4 : Colour ? 3 : 1;
  std::vector<uint8_t> Narrowed;
  for (int y = 0; y < I->FHeight; ++y) {
    const uint8_t* S = I->Samples8(y, 0, I->FWidth, Narrowed);
    uint8_t* D = Dest.ScanLine(y);
    for (int x = 0; x < I->FWidth; ++x, S += Samples, D += Step) {
      const uint8_t R = S[0], G = Colour ? S[1] : R, B = Colour ? S[2] : R;
      if (Step == 1) {
        D[0] = R;
        continue;
      }
      D[0] = B, D[1] = G, D[2] = R;
      if (Alpha) D[3] = uint8_t(255 - S[Samples - 1]);  // the rows hold inverted alpha
    }
  }
}

bool TPngGraphic::LoadDrawnOntoWhite(const std::filesystem::path& FileName, TBitmap& Dest) {
  // Anything unusual (a file that cannot be opened, a damaged header, transparency) is left to
  // loading and drawing, which also gives the messages.
  std::unique_ptr<TFileStream> Stream;
  std::unique_ptr<TPngReader> Reader;
  TPngRowLayout L;
  try {
    Stream = std::make_unique<TFileStream>(FileName, TFileMode::fmOpenRead);
    Reader = std::make_unique<TPngReader>(*Stream);
    L = Reader->ReadHeader(TPngDelivery::BGR);
  } catch (const Exception&) {
    return false;
  }
  if (L.ColorType != 2 || L.BitDepth != 8 || L.Width == 0 || L.RowBytes != size_t(L.Width) * 3) return false;
  // The limit loading applies to the rows it would hold: palettes expanded, 16 bits kept.
  const int Samples = (L.SourceColorType & 2) ? 3 : 1;
  CheckPictureSize(L.Width, L.Height, std::max((L.SourceBitDepth == 16 ? 16 : 8) * Samples, 24));
  Dest.Clear();
  Dest.SetPixelFormat(pf24bit);
  Dest.SetSizeForRows(int(L.Width), int(L.Height));  // both readers below set every row or throw
  try {
    // Plain opaque files skip libpng's row machinery; the rest, and any damage, stream through it.
    if (!ReadPngRowsDirect(*Stream, L, Dest)) {
      std::vector<uint8_t*> Rows(L.Height);
      for (uint32_t y = 0; y < L.Height; ++y) Rows[y] = Dest.ScanLine(int(y));
      Reader->ReadImage(Rows.data());
    }
    Dest.Metadata().IccProfile = Reader->IccProfile();
  } catch (const EPng&) {
    throw Exception("Error Reading File!");
  }
  return true;
}

}  // namespace kw
