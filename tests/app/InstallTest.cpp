#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

// cmake --install into a fresh prefix gives every file a desktop needs, in its standard place.
TEST(Install, PutsEveryFileInItsPlace) {
  kwtest::TTempDir Prefix;
  const fs::path Build = fs::path(KOLWERRA_BINARY).parent_path();
  std::string Log;
  ASSERT_EQ(kwtest::RunCommand("cmake --install '" + Build.string() + "' --prefix '" + Prefix.Path().string() + "'",
                               &Log),
            0)
      << Log;
  for (const char* File :
       {"bin/kolwerra", "share/kolwerra/Kolwerra.html", "share/kolwerra/translations/qtbase_de.qm",
        "share/applications/kolwerra.desktop", "share/icons/hicolor/scalable/apps/kolwerra.svg",
        "share/icons/hicolor/48x48/apps/kolwerra.png", "share/mime/packages/kolwerra.xml",
        "share/man/man1/kolwerra.1"})
    EXPECT_TRUE(fs::is_regular_file(Prefix / File)) << File;
  EXPECT_TRUE((fs::status(Prefix / "bin/kolwerra").permissions() & fs::perms::owner_exec) != fs::perms::none);

  // The menu entry is valid and opens files with the program; the icon is 48 pixels square.
  const std::string Desktop = (Prefix / "share/applications/kolwerra.desktop").string();
  EXPECT_EQ(kwtest::RunCommand("desktop-file-validate '" + Desktop + "'", &Log), 0) << Log;
  EXPECT_EQ(Log, "");
  auto Bytes = kwtest::ReadFileBytes(Desktop);
  const std::string Entry(Bytes.begin(), Bytes.end());
  for (const char* Line : {"\nExec=kolwerra %F\n", "\nIcon=kolwerra\n", "image/x-tga;", "image/vnd.zbrush.pcx;",
                           "image/x-portable-pixmap;", "image/vnd.adobe.photoshop;", "image/x-wavefront-rla;"})
    EXPECT_NE(Entry.find(Line), std::string::npos) << Line;
  auto Png = kwtest::ReadFileBytes(Prefix / "share/icons/hicolor/48x48/apps/kolwerra.png");
  ASSERT_GE(Png.size(), 24u);
  EXPECT_EQ(Png[19], 48);  // width and height in the header, big-endian
  EXPECT_EQ(Png[23], 48);

  // The installed program runs, and finds its Qt module in the library folder for a metafile.
  EXPECT_EQ(kwtest::RunCommand("env -u DISPLAY '" + (Prefix / "bin/kolwerra").string() + "' --version", &Log), 0);
  EXPECT_FALSE(fs::exists(Prefix / "bin/kolwerra-qt.so"));
  EXPECT_EQ(kwtest::RunCommand("env -u DISPLAY -u QT_QPA_PLATFORM '" + (Prefix / "bin/kolwerra").string() +
                                   "' --to bmp --target-dir '" + Prefix.Path().string() + "' '" +
                                   kwtest::Fixture("metafile/shapes.wmf").string() + "'",
                               &Log),
            0)
      << Log;
  EXPECT_TRUE(fs::is_regular_file(Prefix / "shapes.bmp"));
  // The man page formats without warnings and names every option.
  if (kwtest::RunCommand("command -v man") == 0) {
    ASSERT_EQ(kwtest::RunCommand("MANWIDTH=200 man --warnings -l '" + (Prefix / "share/man/man1/kolwerra.1").string() +
                                     "' 2>&1",
                                 &Log),
              0);
    for (const char* Option : {"--to", "--target-dir", "--quality", "--progressive", "--lossless", "--jobs",
                               "--recursive", "--files-from", "--existing", "--quiet", "--help", "--version", "130"})
      EXPECT_NE(Log.find(Option), std::string::npos) << Option;
    EXPECT_EQ(Log.find("warning"), std::string::npos) << Log;
  }
}
