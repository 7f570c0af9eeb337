// Target names of one run without clashes: no two sources of a run write the same file, and a
// file that existed before the run is replaced, left alone or avoided as the user chose.
#pragma once

#include <functional>
#include <string>
#include <vector>


namespace kw {

// What to do with a target file that existed before the run.
enum class TExisting { Replace, Skip, Rename };

struct TPlannedTarget {
  std::string Name;
  bool Skip = false;  // existed before the run and --existing skip
};

// Names: the targets the sources would get, in list order. A name an earlier source already
// takes gets _2, _3, ... before its extension (the first free one); then, if that file Exists
// before the run, Existing decides: replace it, skip the source, or take the next _N that is
// neither taken nor existing. Exists is not called (and may be empty) for Replace.
std::vector<TPlannedTarget> PlanTargets(const std::vector<std::string>& Names, TExisting Existing,
                                        const std::function<bool(const std::string&)>& Exists);

// "dir/name.ext" with _N before the extension: "dir/name_N.ext".
std::string NumberedName(const std::string& Name, int N);

}  // namespace kw
