// The direct row reader against libpng: the same bitmap, byte for byte, for every file it takes,
// and every damaged file left to libpng with the stream where libpng expects it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <optional>
#include <random>

#include "codecs/PngUnfilter.h"
#include "formats/FormatReaders.h"
#include "formats/GeneratedPictures.h"
#include "formats/PngImage.h"
#include "picture/Picture.h"
#include "platform/Bitmap.h"
#include "platform/PngDirectRows.h"
#include "platform/PngLib.h"
#include "support/TestProfiles.h"
#include "support/TestSupport.h"

using namespace kw;
using namespace kwtest;

namespace {

// Appends V with its high byte first, the byte order PNG uses for chunk lengths, sizes and CRCs:
// 700 becomes 0, 0, 2, 188.
void PutU32(std::vector<uint8_t>& Out, uint32_t V) {
  Out.insert(Out.end(), {uint8_t(V >> 24), uint8_t(V >> 16), uint8_t(V >> 8), uint8_t(V)});
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data, so Start is taken after the length has been written. Data may be null when Size is 0,
// as for IEND.
void PutChunk(std::vector<uint8_t>& Out, const char* Kind, const uint8_t* Data, size_t Size) {
  PutU32(Out, uint32_t(Size));
  const size_t Start = Out.size();
  Out.insert(Out.end(), Kind, Kind + 4);
  Out.insert(Out.end(), Data, Data + Size);
  PutU32(Out, uint32_t(crc32(0, &Out[Start], uInt(Out.size() - Start))));
}

// Declared ahead of its body because PngOfStream packs the colour profile with it.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& Raw);

// A PNG of the given zlib stream, cut into IDAT chunks of at most IdatSize bytes, with a colour
// profile if one is given.
std::vector<uint8_t> PngOfStream(uint32_t W, uint32_t H, int Depth, int ColourType, const std::vector<uint8_t>& Stream,
                                 size_t IdatSize, const std::vector<uint8_t>& Icc = {}) {
  // The fixed eight-byte PNG signature; chunks follow it directly.
  std::vector<uint8_t> Out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> Ihdr;
  PutU32(Ihdr, W), PutU32(Ihdr, H);
  // The three zeros are the compression method, the filter method and "not interlaced". With the
  // two sizes, depth and colour type they make the 13 bytes IHDR must have.
  Ihdr.insert(Ihdr.end(), {uint8_t(Depth), uint8_t(ColourType), 0, 0, 0});
  PutChunk(Out, "IHDR", Ihdr.data(), Ihdr.size());
  if (!Icc.empty()) {
    // An iCCP chunk holds a profile name, its terminating zero, a compression method (0 is
    // deflate) and then the packed profile. PNG wants it before the first IDAT, so it is written
    // here.
    std::vector<uint8_t> Iccp = {'i', 'c', 'c', 0, 0};
    const auto Packed = Deflate(Icc);
    Iccp.insert(Iccp.end(), Packed.begin(), Packed.end());
    PutChunk(Out, "iCCP", Iccp.data(), Iccp.size());
  }
  // Chunk borders fall anywhere in the zlib stream, without regard to rows. IdatSize must not be
  // 0, or At would never advance.
  for (size_t At = 0; At < Stream.size(); At += IdatSize)
    PutChunk(Out, "IDAT", Stream.data() + At, std::min(IdatSize, Stream.size() - At));
  PutChunk(Out, "IEND", nullptr, 0);
  return Out;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& Raw) {
  // compressBound gives the largest size the packed data can have; compress2 then replaces Size
  // with the length really used, and the buffer is trimmed to it.
  uLongf Size = compressBound(uLong(Raw.size()));
  std::vector<uint8_t> Packed(Size);
  compress2(Packed.data(), &Size, Raw.data(), uLong(Raw.size()), 6);
  Packed.resize(Size);
  return Packed;
}

// Random filtered rows, each with a random filter type: every filter, every tie of Paeth's.
std::vector<uint8_t> RandomRows(size_t Rows, size_t RowBytes, std::mt19937& Random) {
  std::vector<uint8_t> Raw;
  for (size_t y = 0; y < Rows; ++y) {
    // The modulus gives 0 to 4, exactly the filter types PNG defines. The bytes after it may be
    // anything, since unfiltering adds modulo 256, so each row is valid input. A row takes 1 +
    // RowBytes bytes.
    Raw.push_back(uint8_t(Random() % 5));
    for (size_t i = 0; i < RowBytes; ++i) Raw.push_back(uint8_t(Random() >> 7));
  }
  return Raw;
}

// Copies three bytes per pixel, so B must be 24-bit. Going row by row keeps any padding between
// scan lines out of the comparison.
std::vector<uint8_t> Pixels(const TBitmap& B) {
  std::vector<uint8_t> Out;
  for (int y = 0; y < B.Height(); ++y) Out.insert(Out.end(), B.ScanLine(y), B.ScanLine(y) + size_t(B.Width()) * 3);
  return Out;
}

struct TReadOutcome {
  std::optional<std::vector<uint8_t>> Direct;  // nothing when the direct reader declined
  std::string Libpng;                          // libpng's pixels as text, or its error
  // Filled only when Libpng is "(read)"; stays empty after an error.
  std::vector<uint8_t> LibpngPixels;
};

// Reads the rows of File both ways, from the position the header leaves.
TReadOutcome ReadBothWays(const std::vector<uint8_t>& File) {
  TReadOutcome Out;
  TMemoryStream S(File);
  TPngReader Reader(S);
  // The header has to be read first: it supplies the layout and leaves the stream where the row
  // data is to be read from.
  const TPngRowLayout L = Reader.ReadHeader(TPngDelivery::BGR);
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(int(L.Width), int(L.Height));
  const int64_t Start = S.Position();
  // The pixels are copied out at once, because libpng decodes into the same bitmap below and would
  // overwrite them.
  if (ReadPngRowsDirect(S, L, B)) Out.Direct = Pixels(B);
  // Libpng carries on from this position, so the direct reader must put the stream back whether it
  // took the file or declined it.
  EXPECT_EQ(S.Position(), Start);
  std::vector<uint8_t*> Rows(L.Height);
  for (uint32_t y = 0; y < L.Height; ++y) Rows[y] = B.ScanLine(int(y));
  // Only errors while reading the rows become an outcome; one thrown by ReadHeader above would
  // leave this function and fail the test.
  try {
    Reader.ReadImage(Rows.data());
    Out.LibpngPixels = Pixels(B);
    Out.Libpng = "(read)";
  } catch (const EPng& E) {
    Out.Libpng = E.what();
  }
  return Out;
}

}  // namespace

TEST(PngDirectRows, RandomFilteredRowsMatchLibpng) {
  // Grey and RGB, 8 and 16 bits, widths around SIMD and pixel boundaries, one IDAT or many.
  std::mt19937 Random(7);
  int Direct = 0;
  for (int ColourType : {0, 2})
    for (int Depth : {8, 16})
      for (uint32_t W : {1u, 2u, 5u, 16u, 37u, 300u}) {
        // Bytes per row without the filter byte: 5 RGB pixels of 16 bits give 5 * 3 * 16 / 8 = 30.
        const size_t RowBytes = W * (ColourType == 2 ? 3 : 1) * Depth / 8;
        // Only the widest pictures are split. Even in 8-bit grey they hold 23 * 301 = 6923 random
        // bytes, which hardly compress, so chunks of 997 bytes cut through rows. The narrower ones
        // fit one chunk of up to 1 MiB.
        const auto Png = PngOfStream(W, 23, Depth, ColourType, Deflate(RandomRows(23, RowBytes, Random)), W == 300 ? 997 : 1 << 20);
        const TReadOutcome R = ReadBothWays(Png);
        const std::string Name = "c" + std::to_string(ColourType) + "d" + std::to_string(Depth) + "w" + std::to_string(W);
        // Checked first, so that a badly built file is not mistaken for a fault of the direct
        // reader.
        ASSERT_EQ(R.Libpng, "(read)") << Name;
        ASSERT_TRUE(R.Direct) << Name;
        EXPECT_EQ(*R.Direct, R.LibpngPixels) << Name;
        ++Direct;
      }
  // Two colour types, two depths and six widths: 2 * 2 * 6 = 24 files.
  EXPECT_EQ(Direct, 24);
}

TEST(PngDirectRows, FilesOfOtherProgramsMatchLibpng) {
  // ImageMagick's adaptive filtering and Pillow's optimised files, 8 and 16 bits, grey and RGB,
  // with the ancillary chunks those programs write; and the generator's files the reader takes.
  TTempDir Dir;
  // The quoted directory ends before the slash, so the plain file names can be appended and the
  // shell joins both into one word.
  const std::string D = ShellQuote(Dir.Path().string()) + "/";
  // The fixed seed makes the plasma the same for each command that starts with this text.
  const std::string Plasma = "convert -size 131x47 -seed 5 plasma:fractal -blur 0x1 ";
  std::string Log;
  ASSERT_EQ(RunCommand(Plasma + "-depth 8 PNG24:" + D + "im-rgb8.png && " + Plasma + "-depth 16 PNG48:" + D +
                           "im-rgb16.png && " + Plasma + "-colorspace Gray -depth 8 " + D + "im-g8.png && " + Plasma +
                           "-colorspace Gray -depth 16 " + D + "im-g16.png",
                       &Log),
            0)
      << Log;
  // Must run after the ImageMagick step, whose files it opens and saves again. The directory
  // arrives as argv[1] with its trailing slash.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; d = sys.argv[1]; "
                       "im = Image.open(d + 'im-rgb8.png'); im.save(d + 'pil-rgb8.png', optimize=True); "
                       "im.convert('L').save(d + 'pil-g8.png', optimize=True); "
                       "Image.open(d + 'im-g16.png').save(d + 'pil-g16.png', optimize=True)\" " +
                           D,
                       &Log),
            0)
      << Log;
  std::vector<std::filesystem::path> Files;
  for (const auto& E : std::filesystem::directory_iterator(Dir.Path())) Files.push_back(E.path());
  for (const char* Name : {"c0d8.png", "c0d16.png", "c2d8.png", "c2d16.png"}) Files.push_back(PngPictures() / Name);
  // Four files from ImageMagick, three from Pillow and four from the generator. A missing one
  // would otherwise go unnoticed, since the loop tests whatever is there.
  ASSERT_EQ(Files.size(), 11u);
  for (const auto& File : Files) {
    const TReadOutcome R = ReadBothWays(ReadFileBytes(File));
    ASSERT_EQ(R.Libpng, "(read)") << File.filename();
    ASSERT_TRUE(R.Direct) << File.filename();
    EXPECT_EQ(*R.Direct, R.LibpngPixels) << File.filename();
  }
}

TEST(PngDirectRows, DamagedFilesAreLeftToLibpng) {
  const uint32_t W = 40, H = 9;
  std::mt19937 Random(11);
  const auto Raw = RandomRows(H, W * 6, Random);
  const auto Good = PngOfStream(W, H, 16, 2, Deflate(Raw), 700);
  // The undamaged file has to be taken, or the refusals below would prove nothing about the
  // damage.
  ASSERT_TRUE(ReadBothWays(Good).Direct);
  auto Cut = [](std::vector<uint8_t> V, size_t N) { return V.resize(V.size() - N), V; };
  // The first Rows rows, each with its filter byte: W * 6 + 1 = 241 bytes for 16-bit RGB.
  auto Row = [&](size_t Rows) { return std::vector<uint8_t>(Raw.begin(), Raw.begin() + std::ptrdiff_t(Rows * (W * 6 + 1))); };
  auto BadFilter = Raw;
  // Offset 4 * 241 = 964 is the filter byte of the fifth row; 5 is the first value PNG leaves
  // undefined. Rows before it are good, so the reader meets the damage partway through.
  BadFilter[4 * (W * 6 + 1)] = 5;
  auto Longer = Raw;
  // 50 bytes more than the header's height allows, packed inside a zlib stream that is itself
  // valid.
  Longer.insert(Longer.end(), Raw.begin(), Raw.begin() + 50);
  auto Trailing = Deflate(Raw);
  // These follow the end of the zlib stream but still lie in the last IDAT, whose CRC covers them.
  Trailing.insert(Trailing.end(), {1, 2, 3});
  auto Garbled = Deflate(Raw);
  Garbled[Garbled.size() / 2] ^= 0x20;  // the chunks' CRCs are right: inflating or its checksum fails
  auto BadCrc = Good;
  // 8 bytes of signature, 25 of IHDR chunk (13 of data plus 12), 8 of IDAT length and type, then
  // 700 of data: index 741 is the first CRC byte.
  BadCrc[8 + 25 + 8 + 700] ^= 1;  // the first IDAT's CRC
  const std::pair<const char*, std::vector<uint8_t>> Cases[] = {
      {"bad CRC", BadCrc},
      {"cut in the image data", Cut(Good, Good.size() / 3)},
      {"cut before IEND's CRC", Cut(Good, 2)},
      {"rows short", PngOfStream(W, H, 16, 2, Deflate(Row(H - 1)), 700)},
      {"rows too long", PngOfStream(W, H, 16, 2, Deflate(Longer), 700)},
      {"bytes after the stream", PngOfStream(W, H, 16, 2, Trailing, 700)},
      {"damaged stream", PngOfStream(W, H, 16, 2, Garbled, 700)},
      {"unknown filter", PngOfStream(W, H, 16, 2, Deflate(BadFilter), 700)},
  };
  for (const auto& [Name, File] : Cases) {
    // For declined files too, this call checks that the stream is back at the start of the row
    // data.
    const TReadOutcome R = ReadBothWays(File);
    // A file cut only after its image data is still whole to both readers.
    if (std::string(Name) == "cut before IEND's CRC") {
      ASSERT_TRUE(R.Direct) << Name;
      EXPECT_EQ(*R.Direct, R.LibpngPixels) << Name;
      continue;
    }
    EXPECT_FALSE(R.Direct) << Name;
  }
  // On the way to a bitmap the damage gives the read error, as libpng's reading always did.
  RegisterAllFormats();
  TTempDir Dir;
  for (const auto& File : {BadCrc, Cut(Good, Good.size() / 3), PngOfStream(W, H, 16, 2, Deflate(BadFilter), 700)}) {
    WriteFileBytes(Dir / "d.png", File);
    TBitmap Bitmap;
    std::string Reason;
    EXPECT_FALSE(LoadPictureIntoBitmap(Dir / "d.png", Bitmap, &Reason));
    EXPECT_EQ(Reason, "Error Reading File!");
  }
}

TEST(PngDirectRows, TakesOnlyPlainOpaqueLayouts) {
  TPngRowLayout L;
  // An accepted layout: 16-bit RGB in the file, delivered as 8-bit RGB. The Source fields describe
  // the file, the others what is delivered.
  L.Width = 100, L.Height = 100, L.ColorType = 2, L.BitDepth = 8, L.SourceColorType = 2, L.SourceBitDepth = 16;
  EXPECT_TRUE(PngRowsReadDirectly(L));
  struct Case {
    const char* Name;
    std::function<void(TPngRowLayout&)> Change;
  };
  // Each change starts from the accepted layout, so it alone causes the refusal. The last gives
  // 8000 * 6000 * 3 = 144,000,000 bytes, well above 64 MB, against 60,000 in the base layout.
  const Case Cases[] = {
      {"interlaced", [](TPngRowLayout& X) { X.Interlaced = true; }},
      {"palette", [](TPngRowLayout& X) { X.SourceColorType = 3, X.SourceBitDepth = 8; }},
      {"grey below 8 bits", [](TPngRowLayout& X) { X.SourceColorType = 0, X.SourceBitDepth = 4; }},
      {"alpha", [](TPngRowLayout& X) { X.SourceColorType = 6; }},
      {"transparency chunk", [](TPngRowLayout& X) { X.ColorType = 6; }},
      {"rows over 64 MB", [](TPngRowLayout& X) { X.Width = 8000, X.Height = 6000, X.SourceBitDepth = 8; }},
  };
  for (const Case& C : Cases) {
    TPngRowLayout X = L;
    C.Change(X);
    EXPECT_FALSE(PngRowsReadDirectly(X)) << C.Name;
  }
  uint8_t Row[3] = {1, 2, 3}, Prior[3] = {};
  // The row function must itself report an undefined filter type, here 5, since 0 to 4 are the
  // defined ones.
  EXPECT_FALSE(UnfilterPngRow(5, Row, Prior, 3, 3));
}

TEST(PngDirectRows, KeepsTheColourProfile) {
  RegisterAllFormats();
  std::mt19937 Random(3);
  const auto Icc = WideRgbProfile();
  // 90 is the row size of 30 RGB pixels at 8 bits. The profile is packed into the file and must
  // come out of loading byte for byte as it went in.
  const auto Png = PngOfStream(30, 7, 8, 2, Deflate(RandomRows(7, 90, Random)), 1 << 20, Icc);
  const TReadOutcome R = ReadBothWays(Png);
  // Shows that a profile does not make the direct reader decline, before the whole loading path is
  // tried on the same file.
  ASSERT_TRUE(R.Direct);
  EXPECT_EQ(*R.Direct, R.LibpngPixels);
  TTempDir Dir;
  WriteFileBytes(Dir / "icc.png", Png);
  TBitmap Bitmap;
  ASSERT_TRUE(LoadPictureIntoBitmap(Dir / "icc.png", Bitmap));
  EXPECT_EQ(Bitmap.Metadata().IccProfile, Icc);
}
