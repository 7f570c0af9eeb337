#include "fuzz/FuzzTargets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "codecs/GraphicCompression.h"
#include "formats/AutodeskGraphic.h"
#include "formats/CUTGraphic.h"
#include "formats/GIFGraphic.h"
#include "formats/PCDGraphic.h"
#include "formats/PCXGraphic.h"
#include "formats/PPMGraphic.h"
#include "formats/PSDGraphic.h"
#include "formats/PngImage.h"
#include "formats/RLAGraphic.h"
#include "formats/SGIGraphic.h"
#include "formats/TIFFGraphic.h"
#include "formats/TargaGraphic.h"
#include "platform/Bitmap.h"
#include "platform/Icon.h"
#include "platform/JPEGImage.h"
#include "platform/metafile/Metafile.h"
#include "platform/PngDecode.h"
#include "writers/Targa.h"

namespace kw::fuzz {
namespace {

TMemoryStream StreamOf(const uint8_t* Data, size_t Size) { return TMemoryStream(std::vector<uint8_t>(Data, Data + Size)); }

// A broken promise of a decoder's interface: as much a finding as a crash.
void Require(bool Condition) {
  if (!Condition) std::abort();
}

template <class G>
void Load(const uint8_t* Data, size_t Size) {
  TMemoryStream Stream = StreamOf(Data, Size);
  G Graphic;
  Graphic.LoadFromStream(Stream);
}

// Pictures that are drawn rather than assigned (icons, PNG, JPEG, metafiles) are also drawn, onto a
// small canvas: at their own size (clipped) as the batch mode draws them, metafiles scaled to the
// canvas, which plays every record at a fraction of the cost of the picture's own size.
constexpr int kCanvasSize = 96;

TBitmap WhiteCanvas() {
  TBitmap Canvas;
  Canvas.SetPixelFormat(pf24bit);
  Canvas.SetSize(kCanvasSize, kCanvasSize);
  Canvas.FillWhite();
  return Canvas;
}

template <class G, bool ScaleToCanvas = false>
void LoadAndDraw(const uint8_t* Data, size_t Size) {
  TMemoryStream Stream = StreamOf(Data, Size);
  G Graphic;
  Graphic.LoadFromStream(Stream);
  TBitmap Canvas = WhiteCanvas();
  TCanvas C = Canvas.Canvas();
  Graphic.Draw(C, ScaleToCanvas ? TRect{0, 0, kCanvasSize, kCanvasSize} : TRect{0, 0, Graphic.Width(), Graphic.Height()});
}

void ReadTargaUnit(const uint8_t* Data, size_t Size) {
  TMemoryStream Stream = StreamOf(Data, Size);
  TBitmap Bitmap;
  std::string Error;
  ReadTargaStream(Stream, Bitmap, &Error);
}

// Both files of a Dr. Halo picture: the same bytes as a picture and as a palette file.
void ReadCut(const uint8_t* Data, size_t Size) {
  try {
    TMemoryStream Stream = StreamOf(Data, Size);
    ReadHaloPalette(Stream);
  } catch (const Exception&) {
  }
  Load<TCUTGraphic>(Data, Size);
}

// The PNG picture (read from the memory stream, then drawn) and the in-memory decoder of
// PNG-packed icon entries.
void ReadPng(const uint8_t* Data, size_t Size) {
  try {
    TBitmap Bitmap;
    DecodePngToBitmap(Data, Size, Bitmap);
  } catch (const Exception&) {
  }
  TMemoryStream Stream = StreamOf(Data, Size);
  TPngImage Image;
  Image.LoadFromStream(Stream);
  TBitmap Canvas = WhiteCanvas();
  TCanvas C = Canvas.Canvas();
  Image.Draw(C, TRect{0, 0, Image.FWidth, Image.FHeight});
}

// A decoder keeps its promise: it takes no more than it was given and writes no more than the room.
void RequireInside(const TDecodeResult& R, size_t Packed, size_t Unpacked) {
  Require(R.Consumed <= Packed && R.Written <= Unpacked);
}

// The decompressors on their own. The first four bytes choose the decoder, the output size (up to
// 64 KiB) and the decoder's parameter; the rest is the packed data. Both buffers are exactly as
// large as the call says, so the address sanitizer sees any step past them.
void Decompress(const uint8_t* Data, size_t Size) {
  if (Size < 4) return;
  const uint8_t Kind = Data[0] % 10, Parameter = Data[3];
  const size_t Unpacked = size_t(Data[1] | Data[2] << 8);
  const std::vector<uint8_t> Packed(Data + 4, Data + Size);
  auto DestBuffer = std::make_unique<uint8_t[]>(Unpacked);
  const std::span<const uint8_t> Source(Packed.data(), Packed.size());
  const std::span<uint8_t> Dest(DestBuffer.get(), Unpacked);
  // One call of a decoder over the whole data.
  auto Once = [&](TDecoder& D) { RequireInside(D.Decode(Source, Dest), Source.size(), Dest.size()); };
  switch (Kind) {
    case 0: {
      TPCXRLE D;
      Once(D);
      break;
    }
    case 1: {
      TPackbitsRLE D;
      Once(D);
      break;
    }
    case 2: {
      TSGIRLE D;
      D.SetSampleBytes(Parameter & 1 ? 2 : 1);
      Once(D);
      break;
    }
    case 3: {
      TTIFFLZW D;
      Once(D);
      break;
    }
    case 4: {
      TGIFLZW D;
      D.SetInitialCodeSize(Parameter % (TGIFLZW::kMaxInitialCodeSize + 2));
      Once(D);
      break;
    }
    case 5: {
      // Line after line on the rest of the data, as the CUT reader decodes.
      TCUTRLE D;
      std::span<const uint8_t> Rest = Source;
      for (int Line = 0; Line < 64 && !Rest.empty(); ++Line) {
        const TDecodeResult R = D.Decode(Rest, Dest);
        RequireInside(R, Rest.size(), Dest.size());
        if (R.Consumed == 0) break;
        Rest = Rest.subspan(R.Consumed);
      }
      break;
    }
    case 6: {
      TRLADecoder D;
      Once(D);
      break;
    }
    case 7: {
      // Row after row of one packet sequence, as the Targa readers decode.
      TTargaRLE D;
      D.SetPixelBytes(Parameter % 4 + 1);
      const size_t Row = std::max<size_t>(1, Unpacked / 8);
      std::span<const uint8_t> Rest = Source;
      for (size_t At = 0; At + Row <= Unpacked; At += Row) {
        const TDecodeResult R = D.Decode(Rest, Dest.subspan(At, Row));
        RequireInside(R, Rest.size(), Row);
        Rest = Rest.subspan(R.Consumed);
      }
      static constexpr uint32_t Depths[] = {8, 15, 16, 24, 32, 0};
      UnpackTargaRuns(Source.data(), Dest.data(), uint32_t(Unpacked), Depths[Parameter % 6], uint32_t(Source.size()));
      break;
    }
    case 8: {
      // Packing and unpacking Targa runs gives the pixels back.
      const uint32_t BPP = Parameter % 4 + 1;
      const int32_t Count = int32_t(Source.size() / BPP);
      std::vector<uint8_t> Runs(size_t(Count) * (BPP + 1));
      const uint32_t RunBytes = PackTargaRuns(Source.data(), Runs.data(), Count, BPP);
      Require(RunBytes <= Runs.size());
      std::vector<uint8_t> Back(size_t(Count) * BPP);
      static constexpr uint32_t DepthOf[] = {8, 16, 24, 32};
      Require(UnpackTargaRuns(Runs.data(), Back.data(), uint32_t(Back.size()), DepthOf[BPP - 1], RunBytes) == RunBytes);
      Require(std::equal(Back.begin(), Back.end(), Packed.begin()));
      break;
    }
    case 9: {
      // The readers' old pointer form: the adapter clamps the sizes and moves Source as it says.
      TCUTRLE D;
      const uint8_t* Cursor = Packed.data();
      D.Decode(Cursor, DestBuffer.get(), int32_t(Packed.size()), int32_t(Unpacked));
      Require(Cursor >= Packed.data() && Cursor <= Packed.data() + Packed.size());
      RequireInside(D.Result(), Packed.size(), Unpacked);
      break;
    }
  }
}

constexpr TTarget kTargets[] = {
    {"tiff", Load<TTIFFGraphic>, false},
    {"targa", Load<TTargaGraphic>, false},
    {"targa_unit", ReadTargaUnit, false},
    {"pcx", Load<TPCXGraphic>, false},
    {"sgi", Load<TSGIGraphic>, false},
    {"gif", Load<TGIFGraphic>, false},
    {"psd", Load<TPSDGraphic>, false},
    {"ppm", Load<TPPMGraphic>, false},
    {"pcd", Load<TPCDGraphic>, false},
    {"rla", Load<TRLAGraphic>, false},
    {"cut", ReadCut, false},
    {"autodesk", Load<TAutodeskGraphic>, false},
    {"png", ReadPng, false},
    {"bmp", Load<TBitmap>, false},
    {"icon", LoadAndDraw<TIcon>, false},
    {"jpeg", LoadAndDraw<TJPEGImage>, false},
    {"wmf", LoadAndDraw<TMetafile, true>, true},
    {"emf", LoadAndDraw<TMetafile, true>, true},
    {"codecs", Decompress, false},
};

}  // namespace

const TTarget* FindTarget(std::string_view Name) {
  for (const TTarget& T : kTargets)
    if (T.Name == Name) return &T;
  return nullptr;
}

}  // namespace kw::fuzz
