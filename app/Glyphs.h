// The pictures on the windows' buttons and the window icon, drawn at start-up (no image files).
#pragma once

#include <QIcon>

namespace kw {

QIcon ApplicationIcon();
QIcon AddPicturesGlyph();     // a picture with a green plus
QIcon RemovePicturesGlyph();  // a picture with a red minus
QIcon ConvertGlyph();         // a page, an arrow, a page
QIcon HelpGlyph();            // a question mark
QIcon InfoGlyph();            // an "i"
QIcon ExitGlyph();            // a door with an arrow
QIcon AbortGlyph();           // a red cross
QIcon CloseGlyph();           // a door
QIcon OkGlyph();              // a green tick
QIcon FolderGlyph();          // a folder

}  // namespace kw
