#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/TestSupport.h"

using namespace kw;
using namespace kwtest;

// A read stream over a file must give exactly what a memory stream over the same bytes gives,
// whatever the mix of seeks and reads: inside its buffer, backwards, across the buffer's end,
// larger than the buffer, past the end of the file.
TEST(FileStream, ReadsAndSeeksLikeAMemoryStream) {
  std::vector<uint8_t> Bytes(200000);
  for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = uint8_t(i * 7 + (i >> 8));
  TTempDir Dir;
  WriteFileBytes(Dir / "f.bin", Bytes);
  TFileStream File(Dir / "f.bin", TFileMode::fmOpenRead);
  TMemoryStream Memory(Bytes);

  struct TStep {
    int64_t Offset;
    TSeekOrigin Origin;
    int64_t Count;
  };
  const TStep Steps[] = {
      {0, TSeekOrigin::soCurrent, 10},        // a small read fills the buffer
      {5, TSeekOrigin::soBeginning, 20},      // back inside the buffer
      {0, TSeekOrigin::soCurrent, 70000},     // on across the buffer's end, larger than it
      {-100, TSeekOrigin::soCurrent, 300},    // back into what the large read passed
      {150000, TSeekOrigin::soBeginning, 3},  // a jump: a short fill
      {0, TSeekOrigin::soCurrent, 5000},      // on past that short fill
      {-10, TSeekOrigin::soEnd, 100},         // the last bytes, cut short
      {10, TSeekOrigin::soEnd, 5},            // past the end: nothing
      {65530, TSeekOrigin::soBeginning, 65540},
      {0, TSeekOrigin::soBeginning, 200000},  // the whole file at once
  };
  for (const TStep& S : Steps) {
    const std::string Where = std::to_string(S.Offset) + "/" + std::to_string(S.Count);
    ASSERT_EQ(File.Seek(S.Offset, S.Origin), Memory.Seek(S.Offset, S.Origin)) << Where;
    std::vector<uint8_t> A(size_t(S.Count)), B(size_t(S.Count));
    const int64_t GotA = File.Read(A.data(), S.Count), GotB = Memory.Read(B.data(), S.Count);
    ASSERT_EQ(GotA, GotB) << Where;
    EXPECT_EQ(A, B) << Where;
    EXPECT_EQ(File.Position(), Memory.Position()) << Where;
  }
  EXPECT_THROW(File.Seek(-1, TSeekOrigin::soBeginning), EReadError);
  EXPECT_EQ(File.Size(), int64_t(Bytes.size()));
}
