#include "picture/Picture.h"

#include <algorithm>

#include "picture/Transparency.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Icon.h"
#include "platform/JPEGImage.h"
#include "platform/metafile/Metafile.h"

namespace kw {

namespace {
// The one registry of the process, created on first use with the platform's own entries.
std::vector<TFileFormat>& Registry() {
  static std::vector<TFileFormat> List = [] {
    std::vector<TFileFormat> L;
    L.push_back({"wmf", "Metadateien", &TMetafile::StaticClass(), 0, true});
    L.push_back({"emf", "Erweiterte Metadateien", &TMetafile::StaticClass(), 0, true});
    L.push_back({"ico", "Symbole", &TIcon::StaticClass()});
    L.push_back({"bmp", "Bitmaps", &TBitmap::StaticClass()});
    L.push_back({"jpeg", "JPEG-Grafikdatei", &TJPEGImage::StaticClass()});
    L.push_back({"jpg", "JPEG-Grafikdatei", &TJPEGImage::StaticClass()});
    return L;
  }();
  return List;
}
}  // namespace

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  const TGraphicClass& Class, bool NeedsWindowSystem) {
  Registry().push_back({LowerCase(Extension), Description, &Class, 0, NeedsWindowSystem});
}

void TPicture::UnregisterGraphicClass(const TGraphicClass& Class) {
  auto& L = Registry();
  std::erase_if(L, [&](const TFileFormat& F) { return F.Class->InheritsFrom(Class); });
}

namespace {
// The entry an extension selects: the newest one.
const TFileFormat* FindFormat(const std::string& Extension) {
  const auto& L = Registry();
  std::string Ext = LowerCase(Extension);
  for (auto It = L.rbegin(); It != L.rend(); ++It)
    if (It->Extension == Ext) return &*It;
  return nullptr;
}
}  // namespace

const TGraphicClass* TPicture::FindClass(const std::string& Extension) {
  const TFileFormat* F = FindFormat(Extension);
  return F ? F->Class : nullptr;
}

bool TPicture::NeedsWindowSystem(const std::string& FileName) {
  std::string Ext = ExtractFileExt(FileName);
  if (!Ext.empty()) Ext.erase(0, 1);
  const TFileFormat* F = FindFormat(Ext);
  return F && F->NeedsWindowSystem;
}

std::vector<TFileFormat> TPicture::FileFormats() { return Registry(); }

void TPicture::LoadFromFile(const std::filesystem::path& FileName) {
  std::string Ext = ExtractFileExt(Utf8(FileName));
  if (!Ext.empty()) Ext.erase(0, 1);
  const TGraphicClass* Class = FindClass(Ext);
  if (!Class || !Class->Create) throw EInvalidGraphic("Unbekannte Bilddateierweiterung (." + Ext + ")");
  std::unique_ptr<TGraphic> NewGraphic = Class->Create();
  NewGraphic->LoadFromFile(FileName);
  FGraphic = std::move(NewGraphic);
}

bool LoadPictureIntoBitmap(const std::filesystem::path& FileName, TBitmap& Bitmap, std::string* Reason, bool KeepAlpha) {
  try {
    if (!KeepAlpha) {
      // Pictures that would be drawn onto white may be read straight into the bitmap instead.
      std::string Ext = ExtractFileExt(Utf8(FileName));
      if (!Ext.empty()) Ext.erase(0, 1);
      const TGraphicClass* Class = TPicture::FindClass(Ext);
      if (Class && Class->Create && Class->Create()->LoadDrawnOntoWhite(FileName, Bitmap)) return true;
    }
    TPicture Picture;
    Picture.LoadFromFile(FileName);
    TGraphic& G = *Picture.Graphic();
    if (G.InheritsFrom(TBitmap::StaticClass()) || G.InheritsFrom(TJPEGImage::StaticClass())) {
      if (G.InheritsFrom(TBitmap::StaticClass()))
        Bitmap.TakeFrom(static_cast<TBitmap&>(G));  // the picture is dropped on return: no copy
      else
        Bitmap.Assign(G);  // decodes straight into Bitmap
      // A transparent palette entry (a GIF's) shows white unless the caller keeps transparency.
      if (!KeepAlpha) SettleTransparentIndex(Bitmap, false);
    } else if (KeepAlpha && G.Transparent() && TakeTransparentPicture(G, Bitmap)) {
      // an icon or PNG with its alpha, for a target that holds it
    } else {
      // Drawn pictures start from white, so nothing of the previous file shows through their
      // transparent parts.
      Bitmap.Clear();
      Bitmap.SetPixelFormat(pf24bit);
      Bitmap.SetSize(Picture.Width(), Picture.Height());
      Bitmap.FillWhite();
      TCanvas Canvas = Bitmap.Canvas();
      G.Draw(Canvas, TRect{0, 0, G.Width(), G.Height()});
      Bitmap.Metadata().IccProfile = G.ColourProfile();
    }
    return true;
  } catch (const std::exception& E) {
    if (Reason) *Reason = E.what();
  } catch (...) {
    if (Reason) *Reason = "Unknown error";
  }
  return false;
}

}  // namespace kw
