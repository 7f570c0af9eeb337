/*
 * Gives the tests their input files, scratch directories, shell commands and a plain RGBA picture
 * to compare in. DecodeWithPillow shows how the parts join: it makes a temporary directory, runs
 * the Python script through RunCommand, and has ReadRGBAFile parse the output before the directory
 * is deleted. ToRGBA brings a bitmap into the same layout, so CountDifferences can walk both byte
 * by byte.
 */
#include "support/TestSupport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kwtest {

std::filesystem::path TestData(const std::string& Rel) { return std::filesystem::path(KOLWERRA_TESTDATA) / Rel; }
std::filesystem::path Fixture(const std::string& Rel) { return std::filesystem::path(KOLWERRA_FIXTURES) / Rel; }

std::vector<std::filesystem::path> TestDataFiles(const std::string& Folder) {
  std::vector<std::filesystem::path> Files;
  for (const auto& E : std::filesystem::directory_iterator(TestData(Folder)))
    if (E.is_regular_file()) Files.push_back(E.path());
  // Directory iteration has no specified order; sorting makes it repeatable.
  std::sort(Files.begin(), Files.end());
  return Files;
}

TTempDir::TTempDir() {
  std::random_device Rd;
  FPath = std::filesystem::temp_directory_path() / ("kolwerra-test-" + std::to_string(Rd()) + std::to_string(Rd()));
  std::filesystem::create_directories(FPath);
}

TTempDir::~TTempDir() {
  // The error code overload reports a failed removal without throwing, as an exception leaving a
  // destructor would end the program.
  std::error_code Ec;
  std::filesystem::remove_all(FPath, Ec);
}

int RunCommand(const std::string& Command, std::string* Output) {
  // Error output joins standard output, so messages from a failed command reach Output as well.
  FILE* P = popen((Command + " 2>&1").c_str(), "r");
  if (!P) return -1;
  std::array<char, 4096> Buf;
  std::string Out;
  size_t N;
  while ((N = fread(Buf.data(), 1, Buf.size(), P)) > 0) Out.append(Buf.data(), N);
  int Status = pclose(P);
  if (Output) *Output = Out;
  // A command ended by a signal has no exit code and gives -1, like a failed popen.
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& File) {
  std::ifstream F(File, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(F), {});
}

void WriteFileBytes(const std::filesystem::path& File, const std::vector<uint8_t>& Bytes) {
  std::ofstream F(File, std::ios::binary);
  F.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

std::string ShellQuote(const std::string& S) {
  std::string R = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : S) R += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return R + "'";
}

TRGBAImage ReadRGBAFile(const std::filesystem::path& File) {
  auto Bytes = ReadFileBytes(File);
  // The text before the first newline holds width and height, and all after it is pixels, which
  // may contain newline bytes themselves. Without a newline Pixels stays empty.
  auto Nl = std::find(Bytes.begin(), Bytes.end(), '\n');
  std::istringstream Head(std::string(Bytes.begin(), Nl));
  TRGBAImage Img;
  Head >> Img.Width >> Img.Height;
  if (Nl != Bytes.end()) Img.Pixels.assign(Nl + 1, Bytes.end());
  return Img;
}

TRGBAImage DecodeWithPillow(const std::filesystem::path& File, const std::string& Mode) {
  TTempDir Tmp;
  auto Out = Tmp / "decoded.raw";
  std::string Script = std::string(KOLWERRA_SOURCE_DIR) + "/tests/support/decode_pillow.py";
  std::string Log;
  int Rc = RunCommand("/usr/bin/python3 " + ShellQuote(Script) + " " + ShellQuote(File.string()) + " " +
                          ShellQuote(Out.string()) + " " + Mode,
                      &Log);
  if (Rc != 0) throw std::runtime_error("Pillow could not decode " + File.string() + ": " + Log);
  return ReadRGBAFile(Out);
}

kw::TBitmap SolidBitmap(kw::TPixelFormat Format, int W, int H, uint8_t B, uint8_t G, uint8_t R) {
  kw::TBitmap C;
  C.SetPixelFormat(Format);
  C.SetSize(W, H);
  std::vector<uint8_t> Row(size_t(W) * 4);
  for (int x = 0; x < W; ++x) Row[4 * x] = B, Row[4 * x + 1] = G, Row[4 * x + 2] = R, Row[4 * x + 3] = 255;
  for (int y = 0; y < H; ++y) C.WriteRowBGRA(y, Row.data());
  return C;
}

TRGBAImage ToRGBA(const kw::TBitmap& Bitmap) {
  TRGBAImage Img;
  Img.Width = Bitmap.Width();
  Img.Height = Bitmap.Height();
  Img.Pixels.resize(size_t(Img.Width) * Img.Height * 4);
  std::vector<uint8_t> Row(size_t(Img.Width) * 4);
  for (int y = 0; y < Img.Height; ++y) {
    Bitmap.ReadRowBGRA(y, Row.data());
    for (int x = 0; x < Img.Width; ++x) {
      uint8_t* P = &Img.Pixels[(size_t(y) * Img.Width + x) * 4];
      // Rows arrive as blue, green, red, alpha, so bytes 0 and 2 change places.
      P[0] = Row[4 * x + 2], P[1] = Row[4 * x + 1], P[2] = Row[4 * x], P[3] = Row[4 * x + 3];
    }
  }
  return Img;
}

// Counts channels, not pixels: one pixel off in red and green adds 2. Alpha, each fourth byte, is
// skipped. Pictures of different shape give -1, so they cannot pass for equal.
int64_t CountDifferences(const TRGBAImage& A, const TRGBAImage& B, int Tolerance) {
  if (A.Width != B.Width || A.Height != B.Height || A.Pixels.size() != B.Pixels.size()) return -1;
  int64_t N = 0;
  for (size_t i = 0; i < A.Pixels.size(); ++i)
    if (i % 4 != 3 && std::abs(int(A.Pixels[i]) - int(B.Pixels[i])) > Tolerance) ++N;
  return N;
}

}  // namespace kwtest
