// The fuzz targets: one function per reader family (and one over the decompressors), looked up by
// the name the build gives each fuzz executable. A target feeds the bytes to its reader as a
// whole file; a kw::Exception is a clean refusal and is swallowed, anything else (a crash, a
// sanitizer report, another exception, a hang) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kw::fuzz {

using TTargetFunction = void (*)(const uint8_t* Data, size_t Size);

struct TTarget {
  std::string_view Name;
  TTargetFunction Run;
  bool NeedsGuiApplication;  // metafile text is drawn with Qt's fonts
};

// The target called Name, or nullptr.
const TTarget* FindTarget(std::string_view Name);

}  // namespace kw::fuzz
