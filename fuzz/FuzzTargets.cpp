#include "fuzz/FuzzTargets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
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
#include "platform/Metafile.h"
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

template <class G, bool ScaleToCanvas = false>
void LoadAndDraw(const uint8_t* Data, size_t Size) {
  TMemoryStream Stream = StreamOf(Data, Size);
  G Graphic;
  Graphic.LoadFromStream(Stream);
  TBitmap Canvas;
  Canvas.SetPixelFormat(pf24bit);
  Canvas.SetSize(kCanvasSize, kCanvasSize);
  Canvas.FillWhite();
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

// The PNG picture class and the in-memory decoder of PNG-packed icon entries.
void ReadPng(const uint8_t* Data, size_t Size) {
  try {
    TBitmap Bitmap;
    DecodePngToBitmap(Data, Size, Bitmap);
  } catch (const Exception&) {
  }
  LoadAndDraw<TPngGraphic>(Data, Size);
}

// The decompressors on their own. The first four bytes choose the decoder, the output size (up to
// 64 KiB) and the decoder's parameter; the rest is the packed data. Both buffers are exactly as
// large as the call says, so the address sanitizer sees any step past them.
void Decompress(const uint8_t* Data, size_t Size) {
  if (Size < 4) return;
  const uint8_t Kind = Data[0] % 9, Parameter = Data[3];
  const int32_t Unpacked = int32_t(Data[1] | Data[2] << 8);
  const std::vector<uint8_t> Packed(Data + 4, Data + Size);
  const int32_t PackedSize = int32_t(Packed.size());
  auto Dest = std::make_unique<uint8_t[]>(size_t(Unpacked));
  const uint8_t* Source = Packed.data();
  switch (Kind) {
    case 0: {
      TPCXRLE D;
      D.Decode(Source, Dest.get(), PackedSize, Unpacked);
      Require(D.Written() >= 0 && D.Written() <= Unpacked);
      break;
    }
    case 1: {
      TPackbitsRLE D;
      D.Decode(Source, Dest.get(), PackedSize, Unpacked);
      Require(D.OutputCount() >= 0 && D.OutputCount() <= Unpacked);
      break;
    }
    case 2: {
      TSGIRLE D;
      D.SetSampleBytes(Parameter & 1 ? 2 : 1);
      D.Decode(Source, Dest.get(), PackedSize, Unpacked);
      break;
    }
    case 3: {
      TTIFFLZW D;
      D.Decode(Source, Dest.get(), PackedSize, Unpacked);
      Require(D.OutputCount() >= 0 && D.OutputCount() <= Unpacked);
      break;
    }
    case 4: {
      TGIFLZW D;
      D.SetInitialCodeSize(Parameter % (TGIFLZW::kMaxInitialCodeSize + 2));
      D.Decode(Source, Dest.get(), PackedSize, Unpacked);
      break;
    }
    case 5: {
      // Line after line on one cursor, as the CUT reader decodes.
      TCUTRLE D;
      const uint8_t* End = Packed.data() + PackedSize;
      for (int Line = 0; Line < 64 && Source < End; ++Line) {
        const uint8_t* Before = Source;
        D.Decode(Source, Dest.get(), int32_t(End - Source), Unpacked);
        Require(Source >= Before && Source <= End && D.Written() <= Unpacked);
        if (Source == Before) break;
      }
      break;
    }
    case 6: {
      TRLADecoder D;
      D.Decode(Source, Dest.get(), PackedSize, Unpacked);
      Require(D.Written() >= 0 && D.Written() <= Unpacked);
      break;
    }
    case 7: {
      static constexpr uint32_t Depths[] = {8, 15, 16, 24, 32, 0};
      const uint32_t Used = UnpackTargaRuns(Source, Dest.get(), uint32_t(Unpacked), Depths[Parameter % 6],
                                            uint32_t(PackedSize));
      (void)Used;
      break;
    }
    case 8: {
      // Packing and unpacking Targa runs gives the pixels back.
      const uint32_t BPP = Parameter % 4 + 1;
      const int32_t Count = PackedSize / int32_t(BPP);
      std::vector<uint8_t> Runs(size_t(Count) * (BPP + 1));
      const uint32_t RunBytes = PackTargaRuns(Source, Runs.data(), Count, BPP);
      Require(RunBytes <= Runs.size());
      std::vector<uint8_t> Back(size_t(Count) * BPP);
      static constexpr uint32_t DepthOf[] = {8, 16, 24, 32};
      Require(UnpackTargaRuns(Runs.data(), Back.data(), uint32_t(Back.size()), DepthOf[BPP - 1], RunBytes) == RunBytes);
      Require(std::equal(Back.begin(), Back.end(), Packed.begin()));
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
