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

// Rows written in one go land between the buffered bytes before and after them, in the order
// given, also when there are more rows than the system takes in one call; the position and the
// size follow. A memory stream writes the same bytes.
TEST(FileStream, WritesRowsBetweenBufferedBytes) {
  std::vector<std::vector<uint8_t>> Rows(2500);
  std::vector<const uint8_t*> Order;
  for (size_t i = 0; i < Rows.size(); ++i) Rows[i] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i * 3), 7, 9};
  for (size_t i = Rows.size(); i-- > 0;) Order.push_back(Rows[i].data());
  const uint8_t Head[] = {'B', 'M', 1}, Tail[] = {4, 5};
  TTempDir Dir;
  TMemoryStream Memory;
  {
    TFileStream File(Dir / "rows.bin", TFileMode::fmCreate);
    for (TStream* S : {static_cast<TStream*>(&File), static_cast<TStream*>(&Memory)}) {
      S->WriteBuffer(Head, 3);
      S->WriteRows(Order.data(), Order.size(), 5);
      EXPECT_EQ(S->Position(), 3 + 5 * 2500);
      S->WriteBuffer(Tail, 2);
      EXPECT_EQ(S->Size(), 3 + 5 * 2500 + 2);
    }
    File.Flush();
  }
  const std::vector<uint8_t> Written = ReadFileBytes(Dir / "rows.bin");
  EXPECT_EQ(Written, Memory.Data());
  ASSERT_EQ(Written.size(), 3u + 5 * 2500 + 2);
  EXPECT_EQ(std::vector<uint8_t>(Written.begin() + 3, Written.begin() + 8), Rows.back());
  EXPECT_EQ(std::vector<uint8_t>(Written.end() - 7, Written.end() - 2), Rows.front());
}

// Rows read in one go (more than the system takes in one call, after a small buffered read) hold
// what a memory stream reads into them; rows past the end of the file raise the read error.
TEST(FileStream, ReadsRowsStraightIntoPlace) {
  std::vector<uint8_t> Bytes(200000);
  for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = uint8_t(i * 13 + (i >> 9));
  TTempDir Dir;
  WriteFileBytes(Dir / "f.bin", Bytes);
  TFileStream File(Dir / "f.bin", TFileMode::fmOpenRead);
  TMemoryStream Memory(Bytes);
  std::vector<uint8_t> A(150000), B(150000);
  std::vector<uint8_t*> RowsA, RowsB;
  for (size_t i = 1500; i-- > 0;) RowsA.push_back(A.data() + 100 * i), RowsB.push_back(B.data() + 100 * i);
  for (TStream* S : {static_cast<TStream*>(&File), static_cast<TStream*>(&Memory)}) {
    uint8_t Small[10];
    S->ReadBuffer(Small, 10);
    S->SetPosition(1000);
  }
  File.ReadRows(RowsA.data(), RowsA.size(), 100);
  Memory.ReadRows(RowsB.data(), RowsB.size(), 100);
  EXPECT_EQ(A, B);
  EXPECT_EQ(File.Position(), 151000);
  EXPECT_EQ(Memory.Position(), 151000);
  EXPECT_THROW(File.ReadRows(RowsA.data(), RowsA.size(), 100), EReadError);
  EXPECT_THROW(Memory.ReadRows(RowsB.data(), RowsB.size(), 100), EReadError);
}
