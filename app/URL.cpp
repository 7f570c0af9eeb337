/*
 * Shows a link-like label and passes its address to the desktop after a check. A left-button
 * release calls Open, which asks IsOpenable first and then parses the same text in the same strict
 * mode.
 */
#include "app/URL.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace kw {

TURL::TURL(QWidget* Parent) : QLabel(Parent) {
  QFont F = font();
  F.setUnderline(true);
  setFont(F);
  QPalette P = palette();
  P.setColor(QPalette::WindowText, QColor(0x80, 0, 0));  // maroon
  setPalette(P);
  setCursor(Qt::PointingHandCursor);
}

bool TURL::IsOpenable(const QString& Address) {
  QUrl U(Address, QUrl::StrictMode);
  if (!U.isValid()) return false;
  const QString Scheme = U.scheme().toLower();
  // A mailto address has no host, so its path must be filled: "mailto:" alone is refused.
  if (Scheme == QLatin1String("mailto")) return !U.path().isEmpty();
  return (Scheme == QLatin1String("http") || Scheme == QLatin1String("https")) && !U.host().isEmpty();
}

bool TURL::Open() const {
  if (!IsOpenable(FURL)) return false;
  QDesktopServices::openUrl(QUrl(FURL, QUrl::StrictMode));
  return true;
}

void TURL::mouseReleaseEvent(QMouseEvent* Event) {
  QLabel::mouseReleaseEvent(Event);
  // Qt sends the release to the pressed label even when the pointer has left it, so dragging off
  // cancels the click.
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) Open();
}

}  // namespace kw
