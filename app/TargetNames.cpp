#include "app/TargetNames.h"

#include <set>

#include "app/Tools.h"
#include "platform/FileNames.h"

namespace kw {

std::string NumberedName(const std::string& Name, int N) {
  return StripFileExt(Name) + "_" + std::to_string(N) + ExtractFileExt(Name);
}

std::vector<TPlannedTarget> PlanTargets(const std::vector<std::string>& Names, TExisting Existing,
                                        const std::function<bool(const std::string&)>& Exists) {
  std::set<std::string> Taken;
  std::vector<TPlannedTarget> Plan;
  Plan.reserve(Names.size());
  auto FirstFree = [&](const std::string& Name, bool AvoidExisting) {
    for (int N = 2;; ++N) {
      std::string Candidate = NumberedName(Name, N);
      if (!Taken.count(Candidate) && !(AvoidExisting && Exists(Candidate))) return Candidate;
    }
  };
  for (const std::string& Base : Names) {
    // Within the run first, so that the same run twice gives the same names (and replace stays
    // repeatable); only then the files that were there before.
    std::string Name = Taken.count(Base) ? FirstFree(Base, false) : Base;
    TPlannedTarget T{Name, false};
    if (Existing != TExisting::Replace && Exists(Name)) {
      if (Existing == TExisting::Skip) T.Skip = true;
      else T.Name = FirstFree(Base, true);
    }
    Taken.insert(T.Name);
    Plan.push_back(T);
  }
  return Plan;
}

}  // namespace kw
