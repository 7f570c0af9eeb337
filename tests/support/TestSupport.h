// Helpers shared by the tests: paths of the sample and fixture files, temporary folders, and an
// independent decoder (Pillow, through Debian's python3) to compare pixels with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace kwtest {

// tests/data/samples/<Rel>: sample pictures made by other programs
std::filesystem::path TestData(const std::string& Rel);
// tests/data/<Rel>
std::filesystem::path Fixture(const std::string& Rel);
// Every regular file in a folder of the sample pictures, sorted.
std::vector<std::filesystem::path> TestDataFiles(const std::string& Folder);

// A fresh empty folder under the system's temporary folder, removed when it goes out of scope.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  const std::filesystem::path& Path() const { return FPath; }
  std::filesystem::path operator/(const std::string& Name) const { return FPath / Name; }

private:
  std::filesystem::path FPath;
};

// An RGBA picture, 8 bits per sample, rows top down.
struct TRGBAImage {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;  // R, G, B, A
  const uint8_t* At(int x, int y) const { return &Pixels[(size_t(y) * Width + x) * 4]; }
};

// A picture stored as its width and height in text, a newline, then its RGBA bytes (what the
// decoding scripts and the test generators write).
TRGBAImage ReadRGBAFile(const std::filesystem::path& File);

// Decodes a file with Pillow (first frame), converted to RGBA. Mode "over-white" composites
// transparent pixels over white; "rgba" keeps alpha. Fails the test (throws) if Pillow cannot.
TRGBAImage DecodeWithPillow(const std::filesystem::path& File, const std::string& Mode = "rgba");
// A W x H bitmap of Format painted in one colour.
kw::TBitmap SolidBitmap(kw::TPixelFormat Format, int W, int H, uint8_t B, uint8_t G, uint8_t R);
// A bitmap's pixels as RGBA (alpha 255 unless pf32bit).
TRGBAImage ToRGBA(const kw::TBitmap& Bitmap);
// Number of samples (R, G, B only) that differ by more than Tolerance; -1 on a size mismatch.
int64_t CountDifferences(const TRGBAImage& A, const TRGBAImage& B, int Tolerance = 0);
// S in single quotes for the shell.
std::string ShellQuote(const std::string& S);
// Runs a shell command, returns its exit status; its output goes to Output if given.
int RunCommand(const std::string& Command, std::string* Output = nullptr);
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& File);
void WriteFileBytes(const std::filesystem::path& File, const std::vector<uint8_t>& Bytes);

}  // namespace kwtest
