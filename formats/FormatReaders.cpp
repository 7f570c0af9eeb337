/*
 * Ties file extensions to the graphic classes that read them, by passing each pair with a
 * description to TPicture. Several extensions may share one class, such as the Truevision ones.
 * Control runs straight down inside one guarded call: the table first, then PNG, then the newer
 * formats, so the sequence is fixed by the source. The guard is the only state kept here; the
 * entries themselves go to TPicture.
 */
#include "formats/FormatReaders.h"

#include <mutex>

#include "formats/AutodeskGraphic.h"
#include "formats/CUTGraphic.h"
#include "formats/GIFGraphic.h"
#include "formats/HeifGraphic.h"
#include "formats/JxlGraphic.h"
#include "formats/PCDGraphic.h"
#include "formats/PCXGraphic.h"
#include "formats/PPMGraphic.h"
#include "formats/PSDGraphic.h"
#include "formats/PngImage.h"
#include "formats/RLAGraphic.h"
#include "formats/SGIGraphic.h"
#include "formats/TIFFGraphic.h"
#include "formats/TargaGraphic.h"
#include "formats/WebpGraphic.h"
#include "picture/Picture.h"
#include "platform/Bitmap.h"

namespace kw {

void RegisterAllFormats() {
  // Static, so that every call shares this one flag; a plain local would be new each time and the
  // formats would register again.
  static std::once_flag Once;
  // A thread that arrives while another is registering waits here until the lambda returns, so it
  // doesn't go on with a half-filled list. If a registration throws, the flag stays unset and the
  // next call starts again from the first row.
  std::call_once(Once, [] {
    struct Entry {
      const char* Extension;
      const char* Description;
      const TGraphicClass& Class;
    };
    // The readers' registrations, in this order (after the platform's own six entries).
    const Entry Entries[] = {
        {"win", "Truevision images", TTargaGraphic::StaticClass()},
        {"vst", "Truevision images", TTargaGraphic::StaticClass()},
        {"vda", "Truevision images", TTargaGraphic::StaticClass()},
        {"tiff", "TIFF images", TTIFFGraphic::StaticClass()},
        {"tif", "TIFF images", TTIFFGraphic::StaticClass()},
        {"tga", "Truevision images", TTargaGraphic::StaticClass()},
        {"sgi", "SGI true color images", TSGIGraphic::StaticClass()},
        {"scr", "Word 5.x screen capture images", TPCXGraphic::StaticClass()},
        {"rpf", "SGI Wavefront images", TRLAGraphic::StaticClass()},
        {"rle", "Windows bitmap", TBitmap::StaticClass()},
        {"rla", "SGI Wavefront images", TRLAGraphic::StaticClass()},
        {"rgba", "SGI true color images", TSGIGraphic::StaticClass()},
        {"rgb", "SGI true color images", TSGIGraphic::StaticClass()},
        {"psd", "Photoshop images", TPSDGraphic::StaticClass()},
        {"ppm", "Portable pixel map images", TPPMGraphic::StaticClass()},
        {"pgm", "Portable grayscale images", TPPMGraphic::StaticClass()},
        {"pbm", "Portable b&w images", TPPMGraphic::StaticClass()},
        {"pnm", "Portable any map images", TPPMGraphic::StaticClass()},
        {"pic", "Autodesk images", TAutodeskGraphic::StaticClass()},
        {"pcx", "ZSoft PCX images", TPCXGraphic::StaticClass()},
        {"pdd", "Photoshop images", TPSDGraphic::StaticClass()},
        {"pcd", "Kodak Photo-CD images", TPCDGraphic::StaticClass()},
        {"pcc", "ZSoft PCC images", TPCXGraphic::StaticClass()},
        {"icb", "Truevision images", TTargaGraphic::StaticClass()},
        {"gif", "CompuServe images", TGIFGraphic::StaticClass()},
        {"dib", "Windows bitmap", TBitmap::StaticClass()},
        {"cut", "Dr. Halo images", TCUTGraphic::StaticClass()},
        {"cel", "Autodesk images", TAutodeskGraphic::StaticClass()},
        {"bw", "SGI black/white images", TSGIGraphic::StaticClass()},
    };
    // Row order is registration order: "win" goes in first and "bw" last, so moving a row changes
    // the sequence.
    for (const Entry& E : Entries) TPicture::RegisterFileFormat(E.Extension, E.Description, E.Class);
    // The PNG reader registers last:
    TPicture::RegisterFileFormat("PNG", "Portable Network Graphics", TPngGraphic::StaticClass());
    // Today's formats, after the designed entries (so the open dialog lists them last).
    TPicture::RegisterFileFormat("webp", "WebP images", TWebpGraphic::StaticClass());
    // The next three extensions share one class, which reads only the stream and leaves it to
    // libheif to tell the kinds apart.
    TPicture::RegisterFileFormat("heic", "HEIF images", THeifGraphic::StaticClass());
    TPicture::RegisterFileFormat("heif", "HEIF images", THeifGraphic::StaticClass());
    TPicture::RegisterFileFormat("avif", "AVIF images", THeifGraphic::StaticClass());
    TPicture::RegisterFileFormat("jxl", "JPEG XL images", TJxlGraphic::StaticClass());
  });
}

}  // namespace kw
