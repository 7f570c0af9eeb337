// TAboutForm: the About box. The product name in large outlined letters, version and release,
// a short credits and freeware notice, and two links (web site and e-mail).
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kw {

class TBorderLabel;
class TPanel;
class TURL;

class TAboutForm : public QDialog {
public:
  static constexpr QSize kClientSize{354, 314};
  static constexpr const char* kVersion = "2.0";

  explicit TAboutForm(QWidget* Parent = nullptr);

  QLabel* Label1() const { return FLabel1; }
  TBorderLabel* BorderLabel1() const { return FBorderLabel1; }
  QLabel* VersionLabel() const { return FVersionLabel; }
  QLabel* Label4() const { return FLabel4; }
  QLabel* Label2() const { return FLabel2; }
  TURL* URL1() const { return FURL1; }
  QLabel* Label3() const { return FLabel3; }
  TURL* URL2() const { return FURL2; }
  QPushButton* BitBtn1() const { return FBitBtn1; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();

  TPanel* FPanel1;
  QLabel* FLabel1;
  TBorderLabel* FBorderLabel1;
  QLabel* FVersionLabel;
  QLabel* FLabel4;
  QLabel* FLabel2;
  TURL* FURL1;
  QLabel* FLabel3;
  TURL* FURL2;
  TPanel* FPanel2;
  QPushButton* FBitBtn1;
};

// Sets a label's text and width to fit it while its right edge stays where it is.
void SetRightAlignedText(QLabel* Label, const QString& Text);

}  // namespace kw
