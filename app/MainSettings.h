// What the main window remembers between two starts: the target format and folder, the JPEG
// compression and progressive choice, the open dialog's folder, and the window's size and
// position. Kept in the user's settings (QSettings "Kolwerra"/"Kolwerra").
#pragma once

class QSettings;

namespace kw {

class TAAForm;

// Applies stored settings to a freshly created window; folders that no longer exist and
// format indexes out of range are left at the window's defaults. Call after show(), so the
// stored position wins over the first show's centring.
void LoadMainSettings(TAAForm& Form, QSettings& Settings);
// Stores the window's current choices.
void SaveMainSettings(const TAAForm& Form, QSettings& Settings);

}  // namespace kw
