/*
 * Builds a fixed-size dialog entirely in code. The constructor creates two stacked panels and
 * places their children at fixed pixel positions, with Qt's parent ownership freeing them all. It
 * ends with FormCreate, which puts the real version into a label that until then holds a short
 * text. Each show event then centres the window on its screen.
 */
#include "app/AboutUnit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "app/BorderLabel.h"
#include "app/Controls.h"
#include "app/Glyphs.h"
#include "app/Setup.h"
#include "app/URL.h"

namespace kw {

namespace {
// Placeholder addresses under a reserved example domain.
constexpr const char* kWebAddress = "https://www.example.org/kolwerra/";
constexpr const char* kMailAddress = "kolwerra@example.org";
}  // namespace

// The right edge is taken before the text changes, because adjustSize alters the width. For a
// label at x 288 and 50 wide the edge is 338, so a new text 60 wide moves it to x 278.
void SetRightAlignedText(QLabel* Label, const QString& Text) {
  const int Right = Label->x() + Label->width();
  Label->setText(Text);
  Label->adjustSize();
  Label->move(Right - Label->width(), Label->y());
}

TAboutForm::TAboutForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Info über..."));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  // The two panels fill this size exactly: 273 + 41 = 314 pixels high and 354 wide. A change to
  // one height has to be matched in the other and here.
  setFixedSize(kClientSize);

  FPanel1 = new TPanel(this);
  FPanel1->setGeometry(0, 0, 354, 273);

  FLabel1 = new QLabel(QStringLiteral("Kol"), FPanel1);
  FLabel1->setFont(DesignFont(QStringLiteral("Arial"), 21));
  FLabel1->move(16, 8);
  FLabel1->adjustSize();

  FBorderLabel1 = new TBorderLabel(FPanel1);
  FBorderLabel1->setFont(DesignFont(QStringLiteral("Arial"), 40));
  FBorderLabel1->setGeometry(16, 32, 321, 45);
  FBorderLabel1->SetAlignment(Qt::AlignHCenter);
  FBorderLabel1->SetCaption(QStringLiteral("werra"));
  {
    QPalette P = FBorderLabel1->palette();
    P.setColor(QPalette::WindowText, Qt::black);
    FBorderLabel1->setPalette(P);
  }

  // This text's width, from x 288, fixes the right edge that FormCreate later keeps for the real
  // version.
  FVersionLabel = AutoSizeLabel(FPanel1, QStringLiteral("Version: ?"), 288, 16);
  FVersionLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
  FLabel4 = AutoSizeLabel(FPanel1, QStringLiteral("Release: 07.05.2000"), 236, 80);
  FLabel4->setAlignment(Qt::AlignRight | Qt::AlignTop);

  FLabel2 = new QLabel(FPanel1);
  FLabel2->setGeometry(16, 94, 321, 123);
  FLabel2->setWordWrap(true);
  FLabel2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FLabel2->setText(QStringLiteral(
      "Copyright © 1999–2000 Beispiel-Software, Musterstadt.\n"
      "Programmierung: Max Mustermann.\n\n"
      "Kolwerra ist Freeware: Sie dürfen das Programm kostenlos nutzen und unverändert "
      "kostenlos weitergeben.\n\n"
      "Weitere Freeware finden Sie auf unserer Homepage:"));

  FURL1 = new TURL(FPanel1);
  FURL1->setGeometry(24, 216, 321, 13);
  FURL1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  FURL1->setText(QString::fromLatin1(kWebAddress));
  FURL1->SetURL(QString::fromLatin1(kWebAddress));

  FLabel3 = AutoSizeLabel(FPanel1, QStringLiteral("eMail-Kontakt:"), 40, 248);

  FURL2 = new TURL(FPanel1);
  FURL2->move(112, 248);
  FURL2->setText(QString::fromLatin1(kMailAddress));
  FURL2->SetURL(QStringLiteral("mailto:") + QString::fromLatin1(kMailAddress));
  FURL2->adjustSize();
  // Needs the adjustSize above, since it reads the resulting width. The link gets at least 108
  // pixels, more for a longer address, and a fixed height of 13.
  FURL2->resize(std::max(108, FURL2->width()), 13);

  FPanel2 = new TPanel(this);
  FPanel2->setGeometry(0, 273, 354, 41);
  FBitBtn1 = GlyphButton(FPanel2, QStringLiteral("OK"), OkGlyph(), QRect(8, 8, 337, 25));
  FBitBtn1->setDefault(true);
  connect(FBitBtn1, &QPushButton::clicked, this, &QDialog::accept);

  // Comes after the labels exist, because FormCreate reads the geometry of FVersionLabel.
  FormCreate();
}

void TAboutForm::FormCreate() {
  SetRightAlignedText(FVersionLabel, QStringLiteral("Version %1").arg(QLatin1String(kVersion)));
}

void TAboutForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Centred on the screen, not on the main window.
  if (QScreen* S = screen()) {
    // frameGeometry includes the title bar and borders, and move also positions the frame, so the
    // whole window is centred rather than only its client area.
    QRect Frame = frameGeometry();
    Frame.moveCenter(S->availableGeometry().center());
    move(Frame.topLeft());
  }
}

}  // namespace kw
