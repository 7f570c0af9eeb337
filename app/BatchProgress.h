// The self-updating progress line of the batch mode on a terminal: files done of the total,
// files per second and the time left, redrawn in place on standard error.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

namespace kw {

class TProgressLine {
public:
  TProgressLine(std::ostream& Err, int Total);
  // Redraws the line with Done files finished (at most ten times a second, and always for the
  // last file).
  void Show(int Done);
  // Takes the line away, so that other output starts at the line's beginning; Show draws it again.
  void Clear();

  // The line's text after Seconds for Done of Total files (German number format).
  static std::string Text(int Done, int Total, double Seconds);

private:
  std::ostream& FErr;
  int FTotal;
  int FDone = 0;
  bool FShown = false;
  std::chrono::steady_clock::time_point FStart, FLastDraw;
};

}  // namespace kw
