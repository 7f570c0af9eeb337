// A HEIF file is an ISO base media file: "ftyp" (brands heic, heix, mif1, avif ...), then "meta"
// with the item list ("iinf"), the primary item ("pitm"), item properties ("iprp": size "ispe",
// colour "colr", rotation "irot", mirror "imir") and item locations ("iloc") pointing into
// "mdat". Images may be grids of tiles; alpha is an auxiliary image. libheif parses all of it;
// the size is checked against ours before anything is decoded.
#include "formats/HeifGraphic.h"

#include <libheif/heif.h>

#include <memory>
#include <string>

#include "formats/ForeignPicture.h"
#include "platform/Exceptions.h"
#include "platform/SharedLibrary.h"
#include "platform/PictureMetadata.h"

namespace kw {

KW_DEFINE_GRAPHIC_CLASS(THeifGraphic, TBitmap)

namespace {
// The library's functions, looked up when the first such file is read.
#define KW_HEIF_FUNCTIONS(F) \
  F(heif_context_alloc) \
  F(heif_context_free) \
  F(heif_context_get_primary_image_handle) \
  F(heif_context_read_from_memory_without_copy) \
  F(heif_decode_image) \
  F(heif_decoding_options_alloc) \
  F(heif_decoding_options_free) \
  F(heif_image_get_height) \
  F(heif_image_get_plane_readonly) \
  F(heif_image_get_width) \
  F(heif_image_handle_get_color_profile_type) \
  F(heif_image_handle_get_height) \
  F(heif_image_handle_get_ispe_height) \
  F(heif_image_handle_get_ispe_width) \
  F(heif_image_handle_get_list_of_metadata_block_IDs) \
  F(heif_image_handle_get_metadata) \
  F(heif_image_handle_get_metadata_size) \
  F(heif_image_handle_get_raw_color_profile) \
  F(heif_image_handle_get_raw_color_profile_size) \
  F(heif_image_handle_get_width) \
  F(heif_image_handle_has_alpha_channel) \
  F(heif_image_handle_release) \
  F(heif_image_release)

KW_LIBRARY_TABLE(THeifApi, Heif, KW_HEIF_FUNCTIONS, KW_LIBHEIF_SONAME, "HEIF")

struct THeifDelete {
  void operator()(heif_context* C) const { Heif().heif_context_free(C); }
  void operator()(const heif_image_handle* H) const { Heif().heif_image_handle_release(H); }
  void operator()(const heif_image* I) const { Heif().heif_image_release(I); }
  void operator()(heif_decoding_options* O) const { Heif().heif_decoding_options_free(O); }
};

void Check(const heif_error& E) {
  if (E.code == heif_error_Ok) return;
  throw EInvalidGraphic(std::string("HEIF: ") + (E.message && *E.message ? E.message : "the file cannot be read."));
}

TPictureMetadata ReadMetadata(const heif_image_handle* Handle) {
  TPictureMetadata Meta;
  const auto Profile = Heif().heif_image_handle_get_color_profile_type(Handle);
  if (Profile == heif_color_profile_type_prof || Profile == heif_color_profile_type_rICC) {
    Meta.IccProfile.resize(Heif().heif_image_handle_get_raw_color_profile_size(Handle));
    if (!Meta.IccProfile.empty()) Check(Heif().heif_image_handle_get_raw_color_profile(Handle, Meta.IccProfile.data()));
  }
  heif_item_id Id;
  if (Heif().heif_image_handle_get_list_of_metadata_block_IDs(Handle, "Exif", &Id, 1) == 1) {
    std::vector<uint8_t> Block(Heif().heif_image_handle_get_metadata_size(Handle, Id));
    Check(Heif().heif_image_handle_get_metadata(Handle, Id, Block.data()));
    // The block opens with the offset of its TIFF header, counted from the end of that field.
    if (Block.size() >= 4) {
      const uint64_t Skip = uint64_t(Block[0]) << 24 | Block[1] << 16 | Block[2] << 8 | Block[3];
      if (Skip <= Block.size() - 4) Meta.Exif.assign(Block.begin() + 4 + long(Skip), Block.end());
    }
    ResetExifOrientation(Meta.Exif);
  }
  return Meta;
}
}  // namespace

void THeifGraphic::LoadFromStream(TStream& Stream) {
  const std::vector<uint8_t> File = ReadRestOfStream(Stream);
  std::unique_ptr<heif_context, THeifDelete> Ctx(Heif().heif_context_alloc());
  if (!Ctx) throw EInvalidGraphic("HEIF: out of memory.");
  Check(Heif().heif_context_read_from_memory_without_copy(Ctx.get(), File.data(), File.size(), nullptr));
  heif_image_handle* RawHandle = nullptr;
  Check(Heif().heif_context_get_primary_image_handle(Ctx.get(), &RawHandle));
  std::unique_ptr<const heif_image_handle, THeifDelete> Handle(RawHandle);
  // The coded size and the shown size (after rotation) both have to fit before decoding.
  CheckPictureSize(Heif().heif_image_handle_get_ispe_width(Handle.get()), Heif().heif_image_handle_get_ispe_height(Handle.get()), 32);
  const int W = Heif().heif_image_handle_get_width(Handle.get()), H = Heif().heif_image_handle_get_height(Handle.get());
  CheckPictureSize(W, H, 32);
  if (W <= 0 || H <= 0) throw EInvalidGraphic("HEIF: the primary image has no size.");
  TPictureMetadata Meta = ReadMetadata(Handle.get());

  const bool Alpha = Heif().heif_image_handle_has_alpha_channel(Handle.get());
  std::unique_ptr<heif_decoding_options, THeifDelete> Options(Heif().heif_decoding_options_alloc());
  if (!Options) throw EInvalidGraphic("HEIF: out of memory.");
  Options->convert_hdr_to_8bit = 1;
  heif_image* RawImage = nullptr;
  Check(Heif().heif_decode_image(Handle.get(), &RawImage, heif_colorspace_RGB,
                          Alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, Options.get()));
  std::unique_ptr<const heif_image, THeifDelete> Image(RawImage);
  int Stride = 0;
  const uint8_t* Rows = Heif().heif_image_get_plane_readonly(Image.get(), heif_channel_interleaved, &Stride);
  if (!Rows || Heif().heif_image_get_width(Image.get(), heif_channel_interleaved) != W ||
      Heif().heif_image_get_height(Image.get(), heif_channel_interleaved) != H || Stride < W * (Alpha ? 4 : 3))
    throw EInvalidGraphic("HEIF: the decoder gave no picture of the announced size.");
  SetFromRGBRows(*this, W, H, Rows, size_t(Stride), Alpha ? 4 : 3);
  Metadata() = std::move(Meta);
}

}  // namespace kw
