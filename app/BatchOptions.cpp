/*
 * Holds the German help texts and turns the argument list into a TBatchOptions. PrintHelpOrVersion
 * is a separate scan that fills no options. ParseBatchOptions goes through the arguments once from
 * left to right and stops at the first error, leaving in Options what it had stored by then. The
 * target format is stored as given, without a check here.
 */
#include "app/BatchOptions.h"

#include <ostream>

namespace kw {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be visible in this source alone.
const char* const kBatchUsage =
    "Aufruf: kolwerra [DATEI...]\n"
    "        kolwerra --to bmp|jpg|tga|png|tif|webp [OPTIONEN] DATEI|ORDNER...\n"
    "        kolwerra --help\n";

namespace {

// Repeats facts that live in code: the default quality of 70 in TBatchOptions and the exit
// statuses of RunBatchMode. They have to be changed together.
constexpr const char* kHelp =
    "Kolwerra konvertiert viele Bilder auf einmal: im Fenster oder ohne Fenster im Stapelbetrieb.\n"
    "\n"
    "Aufruf:\n"
    "  kolwerra [DATEI...]                  öffnet das Fenster, die DATEIen stehen schon in der Liste\n"
    "  kolwerra --to FORMAT [OPTIONEN] DATEI|ORDNER...\n"
    "                                       konvertiert ohne Fenster (braucht keine Anzeige)\n"
    "\n"
    "Optionen (mit Beispiel):\n"
    "  --to bmp|jpg|tga|png|tif|webp   Zielformat                          --to jpg\n"
    "  --target-dir ORDNER             Zielordner (sonst neben der Quelle)  --target-dir fertig\n"
    "  --quality 0-100                 Qualität für JPEG, WebP (Vorgabe 70) --quality 85\n"
    "  --progressive                   JPEG progressiv schreiben           --progressive\n"
    "  --lossless                      WebP verlustfrei schreiben          --lossless\n"
    "  --jobs N                        N Dateien gleichzeitig              --jobs 4\n"
    "  -r, --recursive                 Ordner samt Unterordnern            -r Scans\n"
    "  --files-from DATEI|-            Quellen zeilenweise (- liest stdin) --files-from liste.txt\n"
    "  --existing replace|skip|rename  vorhandene Ziele ersetzen (Vorgabe), überspringen,\n"
    "                                  neu benennen (name_2.jpg)           --existing skip\n"
    "  -q, --quiet                     nur Fehler und Zähler ausgeben      -q\n"
    "  -h, --help                      diese Hilfe zeigen                  --help\n"
    "  --version                       die Version zeigen                  --version\n"
    "\n"
    "Ein ORDNER als Quelle liefert die lesbaren Bilder darin; mit -r und --target-dir entsteht\n"
    "unter dem Zielordner dieselbe Ordnerstruktur. Haben zwei Quellen denselben Zielnamen, bekommt\n"
    "die spätere _2, _3, ... vor die Endung. Strg+C hält nach den Dateien an, die gerade\n"
    "konvertiert werden.\n"
    "\n"
    "Beispiele:\n"
    "  kolwerra --to jpg --quality 85 --target-dir /tmp/jpg *.tif\n"
    "  kolwerra --to png -r --target-dir ~/Bilder-png ~/Scans\n"
    "  find . -name '*.pcx' | kolwerra --to bmp --existing skip --files-from -\n"
    "\n"
    "Rückgabewert: 0 alles konvertiert, 1 einige Dateien fehlgeschlagen, 2 falscher Aufruf (oder\n"
    "keine Anzeige für das Fenster), 130 mit Strg+C abgebrochen.\n";

}  // namespace

bool PrintHelpOrVersion(const std::vector<std::string>& Args, std::ostream& Out) {
  // The first match decides: "--version --help" prints only the version.
  for (const std::string& A : Args) {
    if (A == "--") break;
    if (A == "-h" || A == "--help") {
      Out << kHelp;
      return true;
    }
    if (A == "--version") {
      Out << "kolwerra " << KOLWERRA_VERSION << '\n';
      return true;
    }
  }
  return false;
}

std::string ParseBatchOptions(const std::vector<std::string>& Args, TBatchOptions& Options) {
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& A = Args[i];
    // "--name=value" or "--name value"; a missing value is an error, not the next option.
    std::string Missing;
    // Returns true when A is the named option, even if its value is missing, so that the chain
    // below stops at the right branch. "--quality=85" yields "85" from the same argument, while
    // "--quality 85" takes the next one.
    auto Value = [&](const std::string& Name, std::string& Into) {
      if (A.rfind(Name + "=", 0) == 0) {
        Into = A.substr(Name.size() + 1);
        return true;
      }
      if (A != Name) return false;
      // Advancing i makes the loop skip the value. The next argument is taken whatever it looks
      // like, which is what lets "--files-from -" work.
      if (i + 1 < Args.size()) Into = Args[++i];
      else Missing = Name;
      return true;
    };
    std::string V;
    if (A == "--") {
      // All that follows is a source, even names beginning with a dash, and the loop ends here.
      Options.Sources.insert(Options.Sources.end(), Args.begin() + static_cast<long>(i) + 1, Args.end());
      break;
    } else if (Value("--to", V)) {
      Options.To = V;
    } else if (Value("--target-dir", V)) {
      Options.TargetDir = V;
    } else if (Value("--files-from", V)) {
      Options.FilesFrom = V;
    } else if (Value("--quality", V)) {
      size_t End = 0;
      // Starts outside the valid range, so a text that stoi rejects by throwing fails the check
      // below without a case of its own.
      int Q = -1;
      try {
        Q = std::stoi(V, &End);
      } catch (const std::exception&) {
      }
      // End is the number of characters stoi used. For "85x" it is 2 of 3, so the value is refused
      // instead of being read as 85. A missing value leaves Q at -1 and gets this message too.
      if (End != V.size() || Q < 0 || Q > 100) return "--quality erwartet eine Zahl von 0 bis 100";
      Options.Quality = Q;
    } else if (Value("--jobs", V)) {
      size_t End = 0;
      int J = 0;
      try {
        J = std::stoi(V, &End);
      } catch (const std::exception&) {
      }
      // Zero is refused although the field's default is 0, because there it means that no number
      // was given. A number too large for int throws, leaves J at 0 and is refused as well.
      if (End != V.size() || J < 1) return "--jobs erwartet eine Zahl ab 1";
      Options.Jobs = J;
    } else if (Value("--existing", V)) {
      if (V == "replace") Options.Existing = TExisting::Replace;
      else if (V == "skip") Options.Existing = TExisting::Skip;
      else if (V == "rename") Options.Existing = TExisting::Rename;
      else return "--existing erwartet replace, skip oder rename";
    } else if (A == "--progressive") {
      Options.Progressive = true;
    } else if (A == "--lossless") {
      Options.Lossless = true;
    } else if (A == "-r" || A == "--recursive") {
      Options.Recursive = true;
    } else if (A == "-q" || A == "--quiet") {
      Options.Quiet = true;
    } else if (A.size() > 1 && A[0] == '-') {
      // A lone "-" is too short for this branch and is kept as a source name below.
      return "unbekannte Option " + A;
    } else {
      Options.Sources.push_back(A);
    }
    // Reached by --to, --target-dir and --files-from without a value, since the other options with
    // values have already returned their own message.
    if (!Missing.empty()) return Missing + " erwartet einen Wert";
  }
  return "";
}

}  // namespace kw
