/*
 * Decodes an in-memory PNG into a 32-bit bitmap, with libpng writing straight into its scan lines
 * once the data, size and row length have been checked.
 */
#include "platform/PngDecode.h"

#include <string>
#include <vector>

#include "platform/PngData.h"
#include "platform/PngLib.h"

namespace kw {

void DecodePngToBitmap(const uint8_t* Data, size_t Size, TBitmap& Out) {
  try {
    {
      // This copy of the file lives only in the inner block, so it is freed before decoding
      // starts.
      TMemoryStream Stream(std::vector<uint8_t>(Data, Data + Size));
      if (!PngDataFillsPicture(Stream)) throw EInvalidGraphic("PNG image is not valid: the image data cannot fill the picture");
    }
    // An icon entry is small: no ancillary chunk may ask for more than 8 MiB.
    TPngReader Reader(std::span<const uint8_t>(Data, Size), 8 << 20);
    const TPngRowLayout L = Reader.ReadHeader(TPngDelivery::BGRA);
    CheckPictureSize(L.Width, L.Height, 32);
    if (L.RowBytes != size_t(L.Width) * 4) throw EInvalidGraphic("PNG image is not valid");
    TBitmap Result;
    Result.SetPixelFormat(pf32bit);
    Result.SetSize(int(L.Width), int(L.Height));
    std::vector<uint8_t*> Rows(L.Height);
    for (uint32_t y = 0; y < L.Height; ++y) Rows[y] = Result.ScanLine(int(y));
    Reader.ReadImage(Rows.data());
    Reader.ReadEnd();
    // Out changes only here, so a failed decode leaves the caller's bitmap as it was.
    Out = std::move(Result);
  } catch (const EPng& E) {
    throw EInvalidGraphic(std::string("PNG image is not valid: ") + E.what());
  }
}

}  // namespace kw
