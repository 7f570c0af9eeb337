// The batch mode of the kolwerra binary:
//   kolwerra --to bmp|jpg|tga [--target-dir DIR] [--quality 0-100] [--progressive] FILE...
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kw {

// True when the arguments ask for the batch mode (they contain --to).
bool IsBatchMode(const std::vector<std::string>& Args);
// Runs the batch mode; returns the exit status (0 all converted, 1 some failed, 2 wrong usage).
int RunBatchMode(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);

}  // namespace kw
