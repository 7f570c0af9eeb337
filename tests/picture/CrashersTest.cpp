// Every file under tests/data/crashers/<format>/ once crashed, hung or over-allocated a reader.
// Each must now be refused cleanly: the load fails with a message and the run goes on. The
// reader is chosen by the file's extension, as the batch mode chooses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/FormatReaders.h"
#include "picture/Picture.h"
#include "platform/Bitmap.h"

namespace fs = std::filesystem;

TEST(Crashers, EveryKeptFindingIsRefusedCleanly) {
  kw::RegisterAllFormats();
  const fs::path Root = fs::path(KOLWERRA_FIXTURES) / "crashers";
  if (!fs::exists(Root)) GTEST_SKIP() << "no crashers kept yet";
  for (const auto& Entry : fs::recursive_directory_iterator(Root)) {
    if (!Entry.is_regular_file() || Entry.path().filename() == "README") continue;
    SCOPED_TRACE(Entry.path().string());
    kw::TBitmap Bitmap;
    std::string Reason;
    EXPECT_FALSE(kw::LoadPictureIntoBitmap(Entry.path(), Bitmap, &Reason));
    EXPECT_FALSE(Reason.empty());
  }
}
