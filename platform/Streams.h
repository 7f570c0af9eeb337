// Byte streams: the abstract TStream and its file and memory kinds. File streams are buffered,
// so readers may ask for small pieces without paying a system call for each.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kw {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  virtual ~TStream() = default;
  // Reads up to Count bytes; returns how many it read (fewer at the end of the data).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes up to Count bytes; returns how many it wrote.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Moves the position and returns the new one. Positions past the end are allowed.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t Size() = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }
  // Bytes between the position and the end (0 when the position lies past the end).
  int64_t Remaining();

  // Exact read: raises EReadError("Stream read error") when fewer bytes are there.
  void ReadBuffer(void* Buffer, int64_t Count);
  // Exact write: raises EWriteError when the bytes cannot all be written.
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Writes Count rows of RowBytes each, in the order given, like WriteBuffer on each. A file
  // stream hands them to the system in one call, without copying them into its buffer.
  virtual void WriteRows(const uint8_t* const* Rows, size_t Count, size_t RowBytes);
  // Reads Count rows of RowBytes each into the places given, like ReadBuffer on each. A file
  // stream reads many rows in one call straight into them.
  virtual void ReadRows(uint8_t* const* Rows, size_t Count, size_t RowBytes);
  // Reads Count bytes into a new vector, checking first that they are there, so a hostile
  // count never causes a large allocation.
  std::vector<uint8_t> ReadBytes(int64_t Count);
  // Copies Count bytes (all remaining bytes when Count is 0) from Source at its position.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> Data) : FData(std::move(Data)) {}

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }

  const uint8_t* Memory() const { return FData.data(); }
  const std::vector<uint8_t>& Data() const { return FData; }
  std::vector<uint8_t>& Data() { return FData; }
  void Clear() { FData.clear(); FPos = 0; }
  void LoadFromFile(const std::filesystem::path& FileName);
  void SaveToFile(const std::filesystem::path& FileName);

private:
  std::vector<uint8_t> FData;
  int64_t FPos = 0;
};

// fmCreateNew fails (errno EEXIST) when the name exists, also as a dangling link.
enum class TFileMode { fmOpenRead, fmCreate, fmCreateNew };

// A file opened for reading (others may read too) or created for writing, with its own buffer.
// Raises EFOpenError with the file name when it cannot be opened. A read stream keeps its
// position itself, so seeking costs nothing until the next read, and a read that lands in the
// buffer needs no system call.
class TFileStream : public TStream {
public:
  TFileStream(const std::filesystem::path& FileName, TFileMode Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  void WriteRows(const uint8_t* const* Rows, size_t Count, size_t RowBytes) override;
  void ReadRows(uint8_t* const* Rows, size_t Count, size_t RowBytes) override;
  // Writes the buffer out and reports a failure as EWriteError (the destructor cannot).
  void Flush();
  const std::filesystem::path& FileName() const { return FFileName; }

private:
  // Up to Count bytes from the file at Pos (unbuffered), -1 when the file cannot seek there.
  int64_t ReadAt(int64_t Pos, uint8_t* Buffer, int64_t Count);

  std::FILE* FFile = nullptr;
  std::filesystem::path FFileName;
  int64_t FSize = -1;  // cached for read streams
  // Read streams: the position, and the bytes of the file from FBufferStart that FBuffer holds.
  bool FReading = false;
  int64_t FPos = 0, FFilePos = 0, FBufferStart = 0, FBufferLength = 0;
  std::vector<uint8_t> FBuffer;
};

// Writes a file the safe way: the content goes to a temporary file in the target folder, which
// replaces the target only when Commit is called. Destroyed without Commit, it removes the
// temporary file and leaves an existing target untouched. A replaced file keeps its permissions;
// a target that is a symbolic link stays one, and the file it points at is replaced.
class TSafeFileWriter {
public:
  explicit TSafeFileWriter(const std::filesystem::path& Target);
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  TStream& Stream() { return *FStream; }
  void Commit();

private:
  std::filesystem::path FTarget, FTemp;
  std::unique_ptr<TFileStream> FStream;
  bool FDone = false;
};

// Path from a name as the user typed or listed it (UTF-8).
std::filesystem::path PathFromUtf8(const std::string& Name);
// The path as UTF-8 text, for messages and logs.
std::string Utf8(const std::filesystem::path& P);

}  // namespace kw
