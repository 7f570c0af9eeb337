/*
 * Decodes a PNG into one memory block, encodes that block back to a file and blends it onto a
 * canvas. A file load opens a stream and passes it to the stream load, which fills local buffers
 * through libpng and then moves them into the image's fields. Drawing clips the picture to the
 * canvas, has each row reduced to 8-bit samples and passes it to a row routine picked by sample
 * count. The graphic class forwards to an image held by shared pointer, created at the first file
 * load, and refuses stream access and resizing by throwing.
 */
#include "formats/PngImage.h"

#include <algorithm>
#include <memory>

#include "codecs/SampleConverters.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/PngData.h"
#include "platform/PngLib.h"
#include "platform/Streams.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(TPngGraphic, TGraphic)

namespace {

constexpr const char* kReadError = "Error Reading File!";

// Count pixels of Samples 8-bit samples onto blue-green-red pixels DestStep bytes apart; grey
// stands for all three colours. Inverted alpha T: 0 draws the colour, 255 keeps the canvas,
// others give (canvas * T + colour * (255 - T)) div 255.
template <int Samples, int DestStep>
void DrawRow(const uint8_t* Src, uint8_t* Dst, int Count) {
  constexpr bool Colour = Samples >= 3;
  constexpr bool Alpha = Samples == 2 || Samples == 4;
  for (int x = 0; x < Count; ++x, Src += Samples, Dst += DestStep) {
    const uint8_t R = Src[0];
    const uint8_t G = Colour ? Src[1] : R;
    const uint8_t B = Colour ? Src[2] : R;
    if constexpr (Alpha) {
      const unsigned T = Src[Samples - 1];
      if (T == 255) continue;
      if (T != 0) {
        // For example, canvas 200, colour 100 and T = 51 give (200 * 51 + 100 * 204) / 255 = 120.
        Dst[0] = uint8_t((Dst[0] * T + B * (255 - T)) / 255);
        Dst[1] = uint8_t((Dst[1] * T + G * (255 - T)) / 255);
        Dst[2] = uint8_t((Dst[2] * T + R * (255 - T)) / 255);
        continue;
      }
    }
    // Reached by samples without alpha and by alpha 0. With DestStep 4 the fourth canvas byte is
    // left as it was.
    Dst[0] = B, Dst[1] = G, Dst[2] = R;
  }
}

using TDrawRow = void (*)(const uint8_t*, uint8_t*, int);

template <int DestStep>
TDrawRow ChooseDrawRow(int Samples) {
  // The sample count becomes a template argument here, once per picture, so the pixel loop doesn't
  // test it again.
  switch (Samples) {
    case 1: return DrawRow<1, DestStep>;
    case 2: return DrawRow<2, DestStep>;
    case 3: return DrawRow<3, DestStep>;
    default: return DrawRow<4, DestStep>;
  }
}

}  // namespace

// --- TPngImage

void TPngImage::LoadFromFile(const std::filesystem::path& FileName) {
  // Declared outside the try block so that only a failure to open gets the message below; errors
  // from decoding keep their own text.
  std::unique_ptr<TFileStream> Stream;
  try {
    Stream = std::make_unique<TFileStream>(FileName, TFileMode::fmOpenRead);
  } catch (const EFOpenError&) {
    throw Exception("Error Opening File " + Utf8(FileName) + "!");
  }
  LoadFromStream(*Stream);
}

void TPngImage::LoadFromStream(TStream& Stream) {
  TPngRowLayout L;
  std::vector<uint8_t> Data;
  std::vector<uint8_t*> Rows;
  std::vector<uint8_t> IccProfile;
  // Before the rows are allocated: a few bytes must not make a huge picture.
  if (!PngDataFillsPicture(Stream)) throw Exception(kReadError);
  try {
    TPngReader Reader(Stream);
    L = Reader.ReadHeader(TPngDelivery::Samples);
    // The zero test must come first, as it guards the modulo. Bytes per pixel must be whole: width
    // 10 with 80-byte rows gives 8, which is four 16-bit samples.
    if (L.Width == 0 || L.RowBytes % L.Width != 0) throw Exception(kReadError);
    // Refused here rather than after decoding: the picture is drawn onto a 24-bit bitmap.
    CheckPictureSize(L.Width, L.Height, std::max(int(L.RowBytes / L.Width) * 8, 24));
    // The rows go into one block that libpng fills in place; the fields change only on success.
    Data.resize(size_t(L.Height) * L.RowBytes);
    Rows.resize(L.Height);
    for (size_t i = 0; i < Rows.size(); ++i) Rows[i] = Data.data() + i * L.RowBytes;
    Reader.ReadImage(Rows.data());
    IccProfile = Reader.IccProfile();
  } catch (const EPng&) {
    throw Exception(kReadError);
  }
  FBitDepth = L.BitDepth;
  FBytesPerPixel = int(L.RowBytes / L.Width);
  FColorType = L.ColorType;
  FHeight = int(L.Height);
  FWidth = int(L.Width);
  FData = std::move(Data);
  // Moving a vector hands over its heap block without relocating it, so these pointers still point
  // into FData.
  FRows = std::move(Rows);
  FIccProfile = std::move(IccProfile);
}

void TPngImage::SaveToFile(const std::filesystem::path& FileName) {
  TPngRowLayout L;
  L.Width = uint32_t(FWidth), L.Height = uint32_t(FHeight);
  L.BitDepth = FBitDepth, L.ColorType = FColorType;
  L.RowBytes = size_t(FWidth) * FBytesPerPixel;
  std::vector<uint8_t> Encoded;
  try {
    Encoded = EncodePng(L, FRows.data());
  } catch (const EPng&) {
    throw Exception("Error Writing File!");
  }
  // Encoding has finished by now, so a picture that fails to encode never gets as far as the file.
  // Commit comes last and is skipped if the write throws.
  TSafeFileWriter Writer(FileName);
  Writer.Stream().WriteBuffer(Encoded.data(), int64_t(Encoded.size()));
  Writer.Commit();
}

void TPngImage::Draw(TCanvas& Canvas, const TRect& Rect) const {
  TBitmap& Dest = Canvas.Bitmap();
  const int SampleBytes = FBitDepth / 8;
  // An image that has loaded nothing has bit depth 0; returning here also prevents a division by
  // zero on the next line.
  if (FData.empty() || SampleBytes < 1) return;
  const int Samples = FBytesPerPixel / SampleBytes;
  // The part of the picture that lands on the canvas.
  const int X0 = std::max(0, -Rect.Left), Y0 = std::max(0, -Rect.Top);
  // With Rect.Left = -10, a canvas 100 wide and a picture 50 wide, X0 is 10 and X1 is min(50, 110)
  // = 50: 40 pixels, starting at canvas column 0. Rect's right and bottom are not consulted.
  const int X1 = std::min(FWidth, Dest.Width() - Rect.Left), Y1 = std::min(FHeight, Dest.Height() - Rect.Top);
  if (X0 >= X1 || Y0 >= Y1) return;
  const int Count = X1 - X0;
  std::vector<uint8_t> Narrowed;

  if (Dest.PixelFormat() == pf24bit || Dest.PixelFormat() == pfDevice || Dest.PixelFormat() == pf32bit) {
    const int Step = Dest.PixelFormat() == pf32bit ? 4 : 3;
    const TDrawRow Row = Step == 4 ? ChooseDrawRow<4>(Samples) : ChooseDrawRow<3>(Samples);
    for (int y = Y0; y < Y1; ++y)
      Row(Samples8(y, X0, Count, Narrowed), Dest.ScanLine(Rect.Top + y) + size_t(Rect.Left + X0) * Step, Count);
    return;
  }
  // Other canvases go through blue-green-red-alpha rows.
  const TDrawRow Row = ChooseDrawRow<4>(Samples);
  std::vector<uint8_t> Line(size_t(Dest.Width()) * 4);
  for (int y = Y0; y < Y1; ++y) {
    // The whole canvas row is read first because blending needs its pixels and the whole row is
    // written back, including those beside the picture.
    Dest.ReadRowBGRA(Rect.Top + y, Line.data());
    Row(Samples8(y, X0, Count, Narrowed), &Line[size_t(Rect.Left + X0) * 4], Count);
    Dest.WriteRowBGRA(Rect.Top + y, Line.data());
  }
}

const uint8_t* TPngImage::Samples8(int y, int X, int Count, std::vector<uint8_t>& Buffer) const {
  const uint8_t* Row = FRows[size_t(y)] + size_t(X) * FBytesPerPixel;
  // The result points into the image's own rows for 8-bit pictures, otherwise into Buffer, where
  // the next call with the same Buffer overwrites it.
  if (FBitDepth != 16) return Row;
  const size_t Samples = size_t(Count) * size_t(FBytesPerPixel / 2);
  Buffer.resize(Samples);
  NarrowSamples16(Row, Buffer.data(), Samples, false);  // the rows hold 16-bit samples low byte first
  return Buffer.data();
}

// --- TPngGraphic

void TPngGraphic::Assign(const TGraphic& Source) {
  if (&Source == this) return;
  if (!Source.InheritsFrom(StaticClass()))
    throw EConvertError(std::string("Cannot assign a ") + Source.ClassType().Name + " to a TPngGraphic");
  // Only the pointer is copied. A later LoadFromFile on either graphic decodes into this same
  // image, so both then show the new picture.
  FImage = static_cast<const TPngGraphic&>(Source).FImage;
}

void TPngGraphic::SetWidth(int) { throw Exception("Cannot set width on a TPngGraphic"); }
void TPngGraphic::SetHeight(int) { throw Exception("Cannot set height on a TPngGraphic"); }

void TPngGraphic::LoadFromFile(const std::filesystem::path& FileName) {
  if (!FImage) FImage = std::make_shared<TPngImage>();
  FImage->LoadFromFile(FileName);
}

void TPngGraphic::SaveToFile(const std::filesystem::path& FileName) {
  if (FImage) FImage->SaveToFile(FileName);
}

void TPngGraphic::LoadFromStream(TStream&) { throw Exception("Cannot load a TPngGraphic from a Stream"); }
void TPngGraphic::SaveToStream(TStream&) { throw Exception("Cannot save a TPngGraphic to a Stream"); }

void TPngGraphic::Draw(TCanvas& Canvas, const TRect& Rect) {
  if (FImage) FImage->Draw(Canvas, Rect);
}

}  // namespace kw
