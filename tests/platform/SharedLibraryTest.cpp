// Libraries opened on first use: a missing library or function is a clear refusal of the file
// that needed it, not a crash at start-up or at the call.
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/SharedLibrary.h"

using namespace kw;

TEST(SharedLibrary, MissingLibraryOrFunctionIsARefusal) {
  try {
    TSharedLibrary Missing("libkolwerra-no-such-library.so.0", "HEIF");
    FAIL() << "a missing library was opened";
  } catch (const EInvalidGraphic& E) {
    EXPECT_STREQ(E.what(), "HEIF: the library libkolwerra-no-such-library.so.0 is not installed.");
  }
  const TSharedLibrary C("libc.so.6", "JPEG XL");
  EXPECT_EQ(C.Function<int (*)(int)>("abs")(-3), 3);
  EXPECT_THROW(C.Function<void (*)()>("kolwerra_no_such_function"), EInvalidGraphic);
}
