// The batch mode of the kolwerra binary (kolwerra --help lists its options):
//   kolwerra --to FORMAT [--target-dir DIR] [--quality 0-100] [--progressive] [-r]
//            [--files-from FILE|-] [--existing replace|skip|rename] [-q] FILE|FOLDER...
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kw {

// True when the arguments ask for the batch mode (they contain --to).
bool IsBatchMode(const std::vector<std::string>& Args);
// Runs the batch mode; returns the exit status (0 all converted, 1 some failed, 2 wrong usage,
// 130 stopped by Ctrl+C). In is read for --files-from -; Terminal: Err is a terminal, which then
// shows a progress line. StartFonts is called before a run that holds metafiles (their text is
// drawn with the GUI library's fonts).
int RunBatchMode(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err, std::istream& In,
                 bool Terminal = false, const std::function<void()>& StartFonts = {});
int RunBatchMode(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);

}  // namespace kw
