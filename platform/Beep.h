// The desktop's default warning beep. The platform layer cannot reach the desktop itself, so
// the application installs the function that sounds it (QApplication::beep where there is a
// display); until then, and in the batch mode without a display, a beep does nothing.
#pragma once

namespace kw {

using TBeepHandler = void (*)();

// Installs the function MessageBeep calls (nullptr: silence). Set once at start-up.
void SetBeepHandler(TBeepHandler Handler);
// Sounds the warning beep through the installed function, if any.
void MessageBeep();

}  // namespace kw
