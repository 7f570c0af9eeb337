/*
 * Turns names from the command line, a list or the window into a flat list of files. AddFolder
 * does the directory work for both CollectSources and PicturesBelow and calls itself for
 * subfolders, carrying the matching target folder along. File system errors are taken as error
 * codes and do not stop the remaining names.
 */
#include "app/BatchSources.h"

#include <algorithm>
#include <filesystem>
#include <istream>

#include "picture/Picture.h"
#include "platform/FileNames.h"
#include "platform/Streams.h"

namespace kw {

namespace {
namespace fs = std::filesystem;

// The extension comes with its dot, which is cut off for the lookup. A name ending in a bare "."
// has nothing behind it and is refused.
bool IsReadablePicture(const std::string& Name) {
  const std::string Ext = ExtractFileExt(Name);
  return Ext.size() > 1 && TPicture::FindClass(Ext.substr(1)) != nullptr;
}

// Files first, then subfolders, each sorted by name, so runs are repeatable.
void AddFolder(const std::string& Folder, const std::string& TargetDir, bool Recursive,
               std::vector<TBatchSource>& Out, std::vector<std::string>& Warnings) {
  // Bare names are collected first and joined with the folder only after sorting, since a
  // directory is read in no defined order.
  std::vector<std::string> Files, Folders;
  std::error_code Ec;
  fs::directory_iterator It(PathFromUtf8(Folder), Ec), End;
  if (Ec) {
    Warnings.push_back("Ordner " + Folder + " kann nicht gelesen werden: " + Ec.message());
    return;
  }
  for (; It != End; It.increment(Ec)) {
    const std::string Name = Utf8(It->path().filename());
    std::error_code E2;
    // Linked folders are not entered, so a link back up cannot make the walk endless.
    if (It->is_directory(E2) && !It->is_symlink(E2)) Folders.push_back(Name);
    else if (It->is_regular_file(E2) && IsReadablePicture(Name)) Files.push_back(Name);
  }
  // A failed increment turns the iterator into the end, which ends the loop. The files found up to
  // then are still added.
  if (Ec) Warnings.push_back("Ordner " + Folder + " kann nicht vollständig gelesen werden: " + Ec.message());
  std::sort(Files.begin(), Files.end());
  std::sort(Folders.begin(), Folders.end());
  const std::string Dir = IncludeTrailingPathDelimiter(Folder);
  for (const std::string& F : Files) Out.push_back({Dir + F, TargetDir});
  if (!Recursive) return;
  // With target "out" and subfolder "a" the next level writes to "out/a". An empty target stays
  // empty, because joining it would lose the meaning "beside the source".
  for (const std::string& Sub : Folders)
    AddFolder(Dir + Sub, TargetDir.empty() ? "" : IncludeTrailingPathDelimiter(TargetDir) + Sub, true, Out,
              Warnings);
}
}  // namespace

std::vector<TBatchSource> CollectSources(const std::vector<std::string>& Names, bool Recursive,
                                         const std::string& TargetDir, std::vector<std::string>& Warnings) {
  std::vector<TBatchSource> Out;
  for (const std::string& Name : Names) {
    std::error_code Ec;
    // On an error is_directory returns false, so the name is passed on as a file.
    if (fs::is_directory(PathFromUtf8(Name), Ec)) AddFolder(Name, TargetDir, Recursive, Out, Warnings);
    else Out.push_back({Name, TargetDir});
  }
  return Out;
}

std::vector<std::string> PicturesBelow(const std::string& Folder) {
  std::vector<TBatchSource> Found;
  std::vector<std::string> Unreadable;
  // The empty target is unused here, and the warnings are dropped: a folder that cannot be read
  // just adds no files.
  AddFolder(Folder, "", true, Found, Unreadable);
  std::vector<std::string> Files;
  for (TBatchSource& S : Found) Files.push_back(std::move(S.File));
  return Files;
}

void ReadSourceList(std::istream& In, std::vector<std::string>& Names) {
  std::string Line;
  while (std::getline(In, Line)) {
    // Done before the test for an empty line, so that a line holding only a carriage return is
    // left out too.
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Line.empty()) Names.push_back(Line);
  }
}

}  // namespace kw
