// TGraphic: the abstract picture. Every picture class (the platform's bitmap, icon, metafile and
// JPEG classes, and every format reader) derives from it. A class is identified by its
// TGraphicClass, which also serves as its virtual constructor for the picture registry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Streams.h"

namespace kw {

class TGraphic;
class TBitmap;

struct TGraphicClass {
  const char* Name;
  const TGraphicClass* Parent;  // nullptr for TGraphic itself
  std::unique_ptr<TGraphic> (*Create)();  // nullptr for abstract classes

  bool InheritsFrom(const TGraphicClass& Other) const {
    for (const TGraphicClass* C = this; C; C = C->Parent)
      if (C == &Other) return true;
    return false;
  }
};

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

// What a picture draws onto: here always a bitmap (which must be pf24bit or pf32bit while
// something draws on it).
class TCanvas {
public:
  explicit TCanvas(TBitmap& Bitmap) : FBitmap(&Bitmap) {}
  TBitmap& Bitmap() const { return *FBitmap; }

private:
  TBitmap* FBitmap;
};

// In a class derived from TGraphic: KW_DECLARE_GRAPHIC_CLASS() in its body and
// KW_DEFINE_GRAPHIC_CLASS(TMyGraphic, TParent) in its source file.
#define KW_DECLARE_GRAPHIC_CLASS()          \
  static const ::kw::TGraphicClass& StaticClass(); \
  const ::kw::TGraphicClass& ClassType() const override { return StaticClass(); }

#define KW_DEFINE_GRAPHIC_CLASS(Cls, ParentCls)                                          \
  const ::kw::TGraphicClass& Cls::StaticClass() {                                        \
    static const ::kw::TGraphicClass C{#Cls, &ParentCls::StaticClass(),                  \
                                       []() -> std::unique_ptr<::kw::TGraphic> {         \
                                         return std::make_unique<Cls>();                 \
                                       }};                                               \
    return C;                                                                            \
  }

class TGraphic {
public:
  virtual ~TGraphic() = default;

  static const TGraphicClass& StaticClass();
  virtual const TGraphicClass& ClassType() const { return StaticClass(); }
  bool InheritsFrom(const TGraphicClass& C) const { return ClassType().InheritsFrom(C); }

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  virtual bool Transparent() const { return false; }

  // Opens the file read-only and calls LoadFromStream.
  virtual void LoadFromFile(const std::filesystem::path& FileName);
  // Writes through a temporary file that replaces FileName only when complete.
  virtual void SaveToFile(const std::filesystem::path& FileName);
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;

  // Draws the picture into Rect of the canvas's bitmap.
  virtual void Draw(TCanvas& Canvas, const TRect& Rect) = 0;

  // Renders this picture into Dest (TBitmap::Assign calls it for pictures that are not
  // bitmaps). The default raises EConvertError.
  virtual void AssignTo(TBitmap& Dest) const;

  // Reads the file straight into Dest as the 24-bit picture that loading it and drawing it onto
  // white would give, where the class can do so without holding its pixels twice. False, with
  // Dest untouched, where the file must be loaded and drawn instead (the default).
  virtual bool LoadDrawnOntoWhite(const std::filesystem::path& FileName, TBitmap& Dest);
  // The colour profile embedded in the file (empty: none), which drawing cannot carry.
  virtual std::vector<uint8_t> ColourProfile() const { return {}; }
};

}  // namespace kw
