// TURL: a label that opens its address with the desktop's default handler when clicked (a web
// address in the browser, a mailto: address in the mail program). Maroon, underlined, with the
// hand cursor.
#pragma once

#include <QLabel>
#include <QString>

namespace kw {

class TURL : public QLabel {
public:
  explicit TURL(QWidget* Parent = nullptr);
  QString URL() const { return FURL; }
  void SetURL(const QString& Value) { FURL = Value; }
  // The open action of a click. Only web and mail addresses are handed on: a link is never a
  // way to start a program or open a local file. The result is ignored, as a failing handler
  // should do nothing visible. Returns whether the address was handed on.
  bool Open() const;
  // Whether Address is one that Open hands on (http, https or mailto).
  static bool IsOpenable(const QString& Address);

protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  QString FURL;
};

}  // namespace kw
