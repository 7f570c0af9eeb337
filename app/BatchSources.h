// The sources of a batch run: files as given, folders expanded to the readable pictures in them
// (with -r also in their subfolders), and lists of names read one per line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kw {

struct TBatchSource {
  std::string File;       // as given, or the folder as given joined with the names below it
  std::string TargetDir;  // "" writes beside the source
};

// Expands Names in order. A folder contributes the files directly in it whose extension a
// reader is registered for, sorted by name, then (Recursive) its subfolders the same way; with
// a TargetDir their targets go to the same subfolders below it. Anything else is passed on as
// a file, so that a missing or unreadable one fails in the run with its reason. Folders that
// cannot be read are named in Warnings.
std::vector<TBatchSource> CollectSources(const std::vector<std::string>& Names, bool Recursive,
                                         const std::string& TargetDir, std::vector<std::string>& Warnings);

// The readable pictures in Folder and all its subfolders, in the order above (what the window
// adds for a dropped folder or one named on its command line).
std::vector<std::string> PicturesBelow(const std::string& Folder);

// Appends one name per line of In; empty lines are left out, a line's final carriage return is
// dropped (lists written on Windows).
void ReadSourceList(std::istream& In, std::vector<std::string>& Names);

}  // namespace kw
