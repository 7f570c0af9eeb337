/*
 * Draws a status line in place on a terminal, using a carriage return and an erase sequence. Show
 * and Clear share FShown, which tells whether the line is on screen; Text only formats.
 */
#include "app/BatchProgress.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace kw {

namespace {
// Rounds to whole seconds: 75.4 gives "1:15" and 3725 gives "1:02:05".
std::string Duration(double Seconds) {
  const long S = std::lround(Seconds);
  char Buf[32];
  if (S >= 3600) std::snprintf(Buf, sizeof Buf, "%ld:%02ld:%02ld", S / 3600, S / 60 % 60, S % 60);
  else std::snprintf(Buf, sizeof Buf, "%ld:%02ld", S / 60, S % 60);
  return Buf;
}
}  // namespace

TProgressLine::TProgressLine(std::ostream& Err, int Total)
    : FErr(Err), FTotal(Total), FStart(std::chrono::steady_clock::now()) {}

std::string TProgressLine::Text(int Done, int Total, double Seconds) {
  std::string T = std::to_string(Done) + " von " + std::to_string(Total) + " Dateien";
  if (Done > 0 && Seconds > 0) {
    // The time left assumes the average rate so far. For 20 of 50 files after 8 seconds the rate
    // is 2.5, and 30 / 2.5 leaves 12 seconds: "2,5 Dateien/s, noch 0:12".
    const double Rate = Done / Seconds;
    char Buf[32];
    std::snprintf(Buf, sizeof Buf, "%.1f", Rate);
    std::string R = Buf;
    for (char& c : R)
      if (c == '.') c = ',';
    T += ", " + R + " Dateien/s, noch " + Duration((Total - Done) / Rate);
  }
  return T;
}

void TProgressLine::Show(int Done) {
  FDone = Done;
  const auto Now = std::chrono::steady_clock::now();
  // After a Clear FShown is false, so the line returns at once despite the 100 ms limit.
  if (FShown && Done < FTotal && Now - FLastDraw < std::chrono::milliseconds(100)) return;
  FLastDraw = Now;
  const double Seconds = std::chrono::duration<double>(Now - FStart).count();
  // Carriage return, the text, then erase what a longer earlier text left.
  FErr << '\r' << Text(Done, FTotal, Seconds) << "\x1b[K" << std::flush;
  FShown = true;
}

void TProgressLine::Clear() {
  if (!FShown) return;
  FErr << "\r\x1b[K" << std::flush;
  FShown = false;
}

}  // namespace kw
