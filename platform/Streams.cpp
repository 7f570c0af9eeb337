#include "platform/Streams.h"

#include <algorithm>
#include <cstring>
#include <random>

#ifndef _WIN32
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include "platform/Exceptions.h"

namespace kw {

namespace {
int SeekFile(std::FILE* F, int64_t Offset, int Whence) {
#ifdef _WIN32
  return _fseeki64(F, Offset, Whence);
#else
  return fseeko(F, static_cast<off_t>(Offset), Whence);
#endif
}
int64_t TellFile(std::FILE* F) {
#ifdef _WIN32
  return _ftelli64(F);
#else
  return static_cast<int64_t>(ftello(F));
#endif
}
constexpr size_t kFileBufferSize = 1 << 16;

#ifndef _WIN32
// After a gathered read or write that moved Done bytes (possibly fewer than asked): the parts
// still to do, from the first byte not yet moved.
void SkipDone(iovec*& Part, size_t& Left, size_t Done) {
  while (Left > 0 && Done >= Part->iov_len) Done -= Part->iov_len, ++Part, --Left;
  if (Left > 0) Part->iov_base = static_cast<uint8_t*>(Part->iov_base) + Done, Part->iov_len -= Done;
}
#endif
}  // namespace

int64_t TStream::Remaining() {
  int64_t Pos = Position();
  int64_t Sz = Size();
  return Pos < Sz ? Sz - Pos : 0;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count)) throw EReadError(kStreamReadError);
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count)) throw EWriteError("Stream write error");
}

void TStream::WriteRows(const uint8_t* const* Rows, size_t Count, size_t RowBytes) {
  for (size_t i = 0; i < Count; ++i) WriteBuffer(Rows[i], int64_t(RowBytes));
}

void TStream::ReadRows(uint8_t* const* Rows, size_t Count, size_t RowBytes) {
  for (size_t i = 0; i < Count; ++i) ReadBuffer(Rows[i], int64_t(RowBytes));
}

std::vector<uint8_t> TStream::ReadBytes(int64_t Count) {
  if (Count < 0 || Count > Remaining()) throw EReadError(kStreamReadError);
  std::vector<uint8_t> Result(static_cast<size_t>(Count));
  ReadBuffer(Result.data(), Count);
  return Result;
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) Count = Source.Remaining();
  std::vector<uint8_t> Buf(static_cast<size_t>(std::min<int64_t>(Count, 1 << 16)));
  int64_t Left = Count;
  while (Left > 0) {
    int64_t N = std::min<int64_t>(Left, static_cast<int64_t>(Buf.size()));
    Source.ReadBuffer(Buf.data(), N);
    WriteBuffer(Buf.data(), N);
    Left -= N;
  }
  return Count;
}

// --- TMemoryStream

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  int64_t Avail = Size() - FPos;
  if (Count <= 0 || Avail <= 0) return 0;
  int64_t N = std::min(Count, Avail);
  std::memcpy(Buffer, FData.data() + FPos, static_cast<size_t>(N));
  FPos += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (FPos + Count > Size()) FData.resize(static_cast<size_t>(FPos + Count));
  std::memcpy(FData.data() + FPos, Buffer, static_cast<size_t>(Count));
  FPos += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPos : Size();
  FPos = std::max<int64_t>(0, Base + Offset);
  return FPos;
}

void TMemoryStream::LoadFromFile(const std::filesystem::path& FileName) {
  TFileStream F(FileName, TFileMode::fmOpenRead);
  FData.resize(static_cast<size_t>(F.Size()));
  F.ReadBuffer(FData.data(), static_cast<int64_t>(FData.size()));
  FPos = 0;
}

void TMemoryStream::SaveToFile(const std::filesystem::path& FileName) {
  TSafeFileWriter W(FileName);
  W.Stream().WriteBuffer(FData.data(), Size());
  W.Commit();
}

// --- TFileStream

TFileStream::TFileStream(const std::filesystem::path& FileName, TFileMode Mode) : FFileName(FileName) {
  std::error_code Ec;
  if (Mode == TFileMode::fmOpenRead && std::filesystem::is_directory(FileName, Ec))
    throw EFOpenError("Cannot open file \"" + Utf8(FileName) + "\". It is a folder.");
#ifdef _WIN32
  FFile = _wfopen(FileName.c_str(), Mode == TFileMode::fmOpenRead ? L"rb" : Mode == TFileMode::fmCreate ? L"wb" : L"wbx");
#else
  FFile = std::fopen(FileName.c_str(), Mode == TFileMode::fmOpenRead ? "rb" : Mode == TFileMode::fmCreate ? "wb" : "wbx");
#endif
  if (!FFile) {
    std::string Why = std::strerror(errno);
    throw EFOpenError(std::string(Mode == TFileMode::fmOpenRead ? "Cannot open file \"" : "Cannot create file \"") +
                      Utf8(FileName) + "\". " + Why);
  }
  if (Mode == TFileMode::fmOpenRead) {
    FReading = true;
    std::setvbuf(FFile, nullptr, _IONBF, 0);  // the stream buffers itself
    SeekFile(FFile, 0, SEEK_END);
    FSize = TellFile(FFile);
    SeekFile(FFile, 0, SEEK_SET);
  } else {
    std::setvbuf(FFile, nullptr, _IOFBF, kFileBufferSize);
  }
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

int64_t TFileStream::ReadAt(int64_t Pos, uint8_t* Buffer, int64_t Count) {
  if (FFilePos != Pos) {
    if (SeekFile(FFile, Pos, SEEK_SET) != 0) return -1;
    FFilePos = Pos;
  }
  const auto Got = static_cast<int64_t>(std::fread(Buffer, 1, static_cast<size_t>(Count), FFile));
  FFilePos += Got;
  return Got;
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (!FReading) return static_cast<int64_t>(std::fread(Buffer, 1, static_cast<size_t>(Count), FFile));
  auto* Out = static_cast<uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    if (FPos >= FBufferStart && FPos < FBufferStart + FBufferLength) {
      const int64_t N = std::min(Count - Done, FBufferStart + FBufferLength - FPos);
      std::memcpy(Out + Done, FBuffer.data() + (FPos - FBufferStart), static_cast<size_t>(N));
      FPos += N, Done += N;
      continue;
    }
    const int64_t Left = Count - Done;
    if (Left >= int64_t(kFileBufferSize)) {  // large reads go straight to the caller
      const int64_t Got = ReadAt(FPos, Out + Done, Left);
      if (Got > 0) FPos += Got, Done += Got;
      break;
    }
    // Reading on from the buffer's end fills all of it; after a jump only what is asked (at
    // least a page), so readers that hop between lines do not pull in bytes they skip.
    if (FBuffer.empty()) FBuffer.resize(kFileBufferSize);
    const bool OnFromBuffer = FPos == FBufferStart + FBufferLength;
    const int64_t Want = OnFromBuffer ? int64_t(kFileBufferSize) : std::max<int64_t>(Left, 4096);
    FBufferStart = FPos, FBufferLength = 0;
    const int64_t Got = ReadAt(FPos, FBuffer.data(), Want);
    if (Got <= 0) break;
    FBufferLength = Got;
  }
  return Done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  FSize = -1;
  return static_cast<int64_t>(std::fwrite(Buffer, 1, static_cast<size_t>(Count), FFile));
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (FReading) {
    const int64_t Base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPos : Size();
    if (Offset < -Base || Offset > INT64_MAX - Base) throw EReadError("Stream seek error");
    return FPos = Base + Offset;
  }
  if (Origin == TSeekOrigin::soCurrent && Offset == 0) return TellFile(FFile);
  int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  if (SeekFile(FFile, Offset, Whence) != 0) throw EReadError("Stream seek error");
  return TellFile(FFile);
}

int64_t TFileStream::Size() {
  if (FSize >= 0) return FSize;
  int64_t Pos = TellFile(FFile);
  SeekFile(FFile, 0, SEEK_END);
  int64_t End = TellFile(FFile);
  SeekFile(FFile, Pos, SEEK_SET);
  return End;
}

void TFileStream::WriteRows(const uint8_t* const* Rows, size_t Count, size_t RowBytes) {
#ifdef _WIN32
  TStream::WriteRows(Rows, Count, RowBytes);
#else
  if (FReading || Count == 0 || RowBytes == 0) return TStream::WriteRows(Rows, Count, RowBytes);
  // What the buffer holds goes first; the rows then go straight from the caller's memory, as
  // many as one call takes, and the stream is moved to where they end, so that its own idea
  // of the position stays right.
  Flush();
  FSize = -1;
  const int Fd = fileno(FFile);
  const off_t Start = lseek(Fd, 0, SEEK_CUR);
  if (Start < 0) return TStream::WriteRows(Rows, Count, RowBytes);
  std::vector<iovec> Parts(std::min<size_t>(Count, IOV_MAX));
  for (size_t First = 0; First < Count;) {
    const size_t N = std::min(Parts.size(), Count - First);
    for (size_t i = 0; i < N; ++i) Parts[i] = {const_cast<uint8_t*>(Rows[First + i]), RowBytes};
    iovec* Part = Parts.data();
    size_t Left = N;
    while (Left > 0) {
      const ssize_t Done = ::writev(Fd, Part, int(Left));
      if (Done < 0 && errno == EINTR) continue;
      if (Done <= 0) throw EWriteError("Stream write error");
      SkipDone(Part, Left, size_t(Done));
    }
    First += N;
  }
  if (SeekFile(FFile, int64_t(Start) + int64_t(Count * RowBytes), SEEK_SET) != 0) throw EWriteError("Stream write error");
#endif
}

void TFileStream::ReadRows(uint8_t* const* Rows, size_t Count, size_t RowBytes) {
#ifdef _WIN32
  TStream::ReadRows(Rows, Count, RowBytes);
#else
  // Small reads are served by the buffer; large ones go from the file straight into the rows,
  // as many rows a call as the system takes. The file is not changed while it is read, so what
  // the buffer holds is the same as what is read here.
  if (!FReading || Count * RowBytes < kFileBufferSize) return TStream::ReadRows(Rows, Count, RowBytes);
  if (FPos > Size() || int64_t(Count * RowBytes) > Size() - FPos) throw EReadError(kStreamReadError);
  const int Fd = fileno(FFile);
  std::vector<iovec> Parts(std::min<size_t>(Count, IOV_MAX));
  for (size_t First = 0; First < Count;) {
    const size_t N = std::min(Parts.size(), Count - First);
    for (size_t i = 0; i < N; ++i) Parts[i] = {Rows[First + i], RowBytes};
    iovec* Part = Parts.data();
    size_t Left = N;
    while (Left > 0) {
      const ssize_t Done = ::preadv(Fd, Part, int(Left), off_t(FPos));
      if (Done < 0 && errno == EINTR) continue;
      if (Done <= 0) throw EReadError(kStreamReadError);
      FPos += Done;
      SkipDone(Part, Left, size_t(Done));
    }
    First += N;
  }
#endif
}

void TFileStream::Flush() {
  if (std::fflush(FFile) != 0) throw EWriteError("Stream write error");
}

// --- TSafeFileWriter

namespace {
// The file a target name stands for: symbolic links are followed, so replacing a linked target
// replaces the file it points at and keeps the link.
std::filesystem::path FollowLinks(std::filesystem::path P) {
  std::error_code Ec;
  for (int Hops = 0; Hops < 40 && std::filesystem::is_symlink(P, Ec); ++Hops) {
    std::filesystem::path To = std::filesystem::read_symlink(P, Ec);
    if (Ec) break;
    P = To.is_absolute() ? To : P.parent_path() / To;
  }
  return P;
}

// Gives the new file the old one's permissions (and, where allowed, its owner and group).
void CopyIdentity(const std::filesystem::path& From, const std::filesystem::path& To) {
#ifdef _WIN32
  std::error_code Ec;
  auto Status = std::filesystem::status(From, Ec);
  if (!Ec) std::filesystem::permissions(To, Status.permissions(), Ec);
#else
  struct stat St;
  if (::stat(From.c_str(), &St) != 0) return;
  // Ownership first: changing it may clear the set-user-ID bits that chmod then restores.
  if (::chown(To.c_str(), St.st_uid, St.st_gid) != 0) {
    // Only the owner and root may hand a file on; a file of our own keeps our ownership.
  }
  ::chmod(To.c_str(), St.st_mode & 07777);
#endif
}
}  // namespace

TSafeFileWriter::TSafeFileWriter(const std::filesystem::path& Target) : FTarget(FollowLinks(Target)) {
  // A short name, so that targets near the file system's name-length limit still work; created
  // exclusively, so that an existing file (or link) of that name is never written through.
  std::random_device Rd;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int Attempt = 0;; ++Attempt) {
    std::string Name = ".kw";
    for (int i = 0; i < 12; ++i) Name += kHex[Rd() % 16];
    FTemp = FTarget.parent_path() / (Name + ".tmp");
    try {
      FStream = std::make_unique<TFileStream>(FTemp, TFileMode::fmCreateNew);
      break;
    } catch (const EFOpenError&) {
      const int Err = errno;
      if (Err == EEXIST && Attempt < 8) continue;
      throw EFOpenError(std::string("Cannot create file \"") + Utf8(Target) + "\". " + std::strerror(Err));
    }
  }
}

TSafeFileWriter::~TSafeFileWriter() {
  if (!FDone) {
    FStream.reset();
    std::error_code Ec;
    std::filesystem::remove(FTemp, Ec);
  }
}

void TSafeFileWriter::Commit() {
  FStream->Flush();
  FStream.reset();
  std::error_code Ec;
  if (std::filesystem::exists(FTarget, Ec)) CopyIdentity(FTarget, FTemp);
  std::filesystem::rename(FTemp, FTarget, Ec);
  if (Ec) {
    std::filesystem::remove(FTemp, Ec);
    throw EInOutError(std::string("Cannot write file \"") + Utf8(FTarget) + "\".");
  }
  FDone = true;
}

std::string Utf8(const std::filesystem::path& P) {
  auto S = P.u8string();
  return std::string(S.begin(), S.end());
}

std::filesystem::path PathFromUtf8(const std::string& Name) {
  return std::filesystem::path(std::u8string(Name.begin(), Name.end()));
}

}  // namespace kw
