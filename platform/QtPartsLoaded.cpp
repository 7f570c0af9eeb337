// The Qt parts of the program opened from its module, which lies beside the executable in the
// build tree and in KOLWERRA_MODULE_FROM_BIN (relative to the executable's folder) once
// installed. The module resolves the core's functions from the executable, so the process holds
// one copy of them (and of the picture registry).
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/QtParts.h"

namespace kw {

namespace {

constexpr const char* kModuleName = "kolwerra-qt.so";

// The folder of the running executable, found through the kernel rather than the current
// folder or argv[0], so a file beside the pictures can never stand in for the module.
std::filesystem::path ExecutableDir() {
  std::error_code Ec;
  const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Ec);
  return Ec ? std::filesystem::path() : Self.parent_path();
}

struct TLoaded {
  const TQtParts* Parts = nullptr;
  std::string Why;
};

TLoaded Load() {
  const std::filesystem::path Dir = ExecutableDir();
  if (Dir.empty()) return {nullptr, "the program's own folder is unknown"};
  std::vector<std::filesystem::path> Candidates{Dir / kModuleName};
#ifdef KOLWERRA_MODULE_FROM_BIN
  Candidates.push_back((Dir / KOLWERRA_MODULE_FROM_BIN / kModuleName).lexically_normal());
#endif
  for (const std::filesystem::path& Path : Candidates) {
    if (access(Path.c_str(), F_OK) != 0) continue;
    // Bound at once, so a module that does not fit this executable fails here, not later.
    void* Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!Handle) return {nullptr, dlerror()};
    using TEntry = const TQtParts* (*)();
    auto Entry = reinterpret_cast<TEntry>(dlsym(Handle, "KolwerraQtParts"));
    if (!Entry) return {nullptr, Path.string() + " is no Kolwerra module"};
    return {Entry(), {}};
  }
  std::string Why = "no file";
  for (size_t i = 0; i < Candidates.size(); ++i) Why += (i ? " or " : " ") + Candidates[i].string();
  return {nullptr, Why};
}

}  // namespace

const TQtParts* QtParts(std::string* Why) {
  static const TLoaded Loaded = Load();
  if (!Loaded.Parts && Why) *Why = Loaded.Why;
  return Loaded.Parts;
}

}  // namespace kw
