// The command line of the batch mode: its options, the help text and the version line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/TargetNames.h"

namespace kw {

struct TBatchOptions {
  std::string To;         // target format as given (bmp, jpg, ...)
  std::string TargetDir;  // "" writes beside each source
  int Quality = 70;
  bool Progressive = false;
  bool Lossless = false;  // WebP without loss
  int Jobs = 0;           // files converted at once; 0: one per core
  bool Recursive = false;
  bool Quiet = false;
  TExisting Existing = TExisting::Replace;
  std::string FilesFrom;             // "" none, "-" standard input
  std::vector<std::string> Sources;  // files and folders, in the order given
};

// Fills Options from the arguments; returns "" or why the command line is wrong (German).
std::string ParseBatchOptions(const std::vector<std::string>& Args, TBatchOptions& Options);

// The short usage lines printed after a wrong command line.
extern const char* const kBatchUsage;

// -h/--help or --version among the arguments (before a "--"): prints the help or the version
// line to Out and returns true.
bool PrintHelpOrVersion(const std::vector<std::string>& Args, std::ostream& Out);

}  // namespace kw
