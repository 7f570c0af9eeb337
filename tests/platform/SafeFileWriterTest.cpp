#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/Streams.h"
#include "support/TestSupport.h"

using namespace kw;
namespace fs = std::filesystem;

namespace {
void WriteSafely(const fs::path& Target, const std::string& Text) {
  TSafeFileWriter W(Target);
  W.Stream().WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  W.Commit();
}
std::string Read(const fs::path& File) {
  auto B = kwtest::ReadFileBytes(File);
  return std::string(B.begin(), B.end());
}
fs::perms Perms(const fs::path& P) { return fs::status(P).permissions() & fs::perms::mask; }
}  // namespace

TEST(SafeFileWriter, ReplacingKeepsPermissionsAndLinks) {
  kwtest::TTempDir Tmp;
  // Permissions of a replaced file stay, also ones the process's umask would not give.
  WriteSafely(Tmp / "bild.bmp", "alt");
  fs::permissions(Tmp / "bild.bmp", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read | fs::perms::others_write);
  const fs::perms Before = Perms(Tmp / "bild.bmp");
  WriteSafely(Tmp / "bild.bmp", "neu");
  EXPECT_EQ(Read(Tmp / "bild.bmp"), "neu");
  EXPECT_EQ(Perms(Tmp / "bild.bmp"), Before);

  // A new file gets the ordinary permissions of a created file (not a temporary file's 0600).
  const mode_t Mask = umask(022);
  WriteSafely(Tmp / "neu.bmp", "x");
  umask(Mask);
  EXPECT_EQ(Perms(Tmp / "neu.bmp"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);

  // A link, relative and into another folder, and a link to that link: the file at the end of
  // the chain is replaced, both links stay links.
  fs::create_directory(Tmp / "echt");
  WriteSafely(Tmp / "echt" / "ziel.bmp", "alt");
  fs::create_symlink("echt/ziel.bmp", Tmp / "link.bmp");
  fs::create_symlink(Tmp / "link.bmp", Tmp / "link2.bmp");
  WriteSafely(Tmp / "link2.bmp", "neu");
  EXPECT_TRUE(fs::is_symlink(Tmp / "link.bmp"));
  EXPECT_TRUE(fs::is_symlink(Tmp / "link2.bmp"));
  EXPECT_EQ(Read(Tmp / "echt" / "ziel.bmp"), "neu");
  EXPECT_EQ(std::distance(fs::directory_iterator(Tmp / "echt"), fs::directory_iterator()), 1);
}

TEST(SafeFileWriter, NamesNearTheLengthLimitWork) {
  kwtest::TTempDir Tmp;
  for (size_t Length : {250u, 255u}) {
    const std::string Name = std::string(Length - 4, 'a') + ".bmp";
    WriteSafely(Tmp / Name, "x");
    EXPECT_EQ(Read(Tmp / Name), "x") << Length;
  }
  // A name past the limit fails cleanly and leaves nothing behind.
  EXPECT_THROW(WriteSafely(Tmp / (std::string(256, 'b')), "x"), std::exception);
  EXPECT_EQ(std::distance(fs::directory_iterator(Tmp.Path()), fs::directory_iterator()), 2);
}
