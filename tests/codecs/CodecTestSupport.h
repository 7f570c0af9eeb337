// The decoder tests' byte builders (packing LZW codes by hand, taking the strips out of TIFF
// files) live in the reader test kit; this name stays for the tests that include it.
#pragma once

#include "support/ReaderKit.h"
