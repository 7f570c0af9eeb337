// The window path of the kolwerra binary: the application and the main window.
#pragma once

namespace kw {

// Said when the window cannot open for want of a display (exit status 2).
inline constexpr const char* kNoDisplay =
    "kolwerra: Keine grafische Anzeige gefunden; das Fenster kann nicht öffnen. Ohne Fenster "
    "konvertiert der Stapelbetrieb: kolwerra --to jpg DATEI... (alle Optionen: kolwerra --help)\n";

// Starts the application (title, German texts, font) and the main window with the files and
// folders of the command line in its list, and runs it; returns the exit status. Argc must
// outlive the call.
int RunWindow(int& Argc, char** Argv);

}  // namespace kw
