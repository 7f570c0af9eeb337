// A PNG picture handed over as a bitmap with its own alpha, for targets that keep transparency.
#include "formats/PngImage.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"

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
  Dest.SetSize(I->FWidth, I->FHeight);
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

}  // namespace kw
