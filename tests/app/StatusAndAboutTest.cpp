// The status window's design and resizing, the About box, and the two label components.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/AboutUnit.h"
#include "app/BorderLabel.h"
#include "app/Controls.h"
#include "app/ConvertingUnit.h"
#include "app/URL.h"

using namespace kw;

// Child geometry counts from the parent widget, so the buttons' (8, 8) lies inside Panel1. The
// four strips stack without gaps: heights 33, 194, 41 and 19 start at 0, 33, 227 and 268 and add
// up to the form's 287.
TEST(StatusWindow, DesignedControlsAndCancel) {
  TStatusForm Form;
  EXPECT_EQ(Form.windowTitle(), "Status der Konvertierung");
  EXPECT_EQ(Form.size(), QSize(386, 287));
  EXPECT_EQ(Form.pos(), QPoint(277, 213));
  EXPECT_EQ(Form.ProgressBarPanel()->geometry(), QRect(0, 0, 386, 33));
  EXPECT_EQ(Form.ProgressBar()->geometry(), QRect(8, 8, 370, 17));
  EXPECT_EQ(Form.MessagesMemoPanel()->geometry(), QRect(0, 33, 386, 194));
  EXPECT_EQ(Form.MessagesMemo()->geometry(), QRect(8, 8, 369, 177));
  EXPECT_EQ(Form.Panel1()->geometry(), QRect(0, 227, 386, 41));
  EXPECT_EQ(Form.CancelBtn()->geometry(), QRect(8, 8, 369, 25));
  EXPECT_EQ(Form.CloseBtn()->geometry(), QRect(8, 8, 368, 25));
  EXPECT_EQ(Form.StatusBar()->geometry(), QRect(0, 268, 386, 19));
  EXPECT_EQ(Form.CancelBtn()->text(), "Abbrechen");
  EXPECT_EQ(Form.CloseBtn()->text(), "Schließen");
  EXPECT_TRUE(Form.MessagesMemo()->isReadOnly());
  EXPECT_TRUE(Form.LogLines().isEmpty());
  EXPECT_EQ(Form.ProgressBar()->Max(), 100);
  // Fatal, because the lines below ask for panels 0 to 2. Their left edges make the first panel
  // 100 wide and the second 120.
  ASSERT_EQ(Form.StatusBar()->PanelCount(), 3);
  EXPECT_EQ(Form.StatusBar()->PanelRect(0).left(), 0);
  EXPECT_EQ(Form.StatusBar()->PanelRect(1).left(), 100);
  EXPECT_EQ(Form.StatusBar()->PanelRect(2).left(), 220);

  // The Close button covers Cancel until a run hides it.
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  // childAt expects form coordinates, hence the mapping. The point (100, 20) in Panel1 lies inside
  // both buttons, so the answer tells which of them is on top.
  EXPECT_EQ(Form.childAt(Form.Panel1()->mapTo(&Form, QPoint(100, 20))), Form.CloseBtn());
  int Cancels = 0;
  // A counter rather than a flag, so that one click raising the callback twice would also fail.
  Form.OnCancel = [&] { ++Cancels; };
  Form.CloseBtn()->hide();
  QTest::mouseClick(Form.CancelBtn(), Qt::LeftButton);
  EXPECT_EQ(Cancels, 1);
  EXPECT_TRUE(Form.isVisible());  // Cancel neither closes the window nor does anything else
  Form.CloseBtn()->show();
  QTest::mouseClick(Form.CloseBtn(), Qt::LeftButton);
  EXPECT_FALSE(Form.isVisible());
}

TEST(StatusWindow, ResizesWithMarginsAndKeepsMinimum) {
  TStatusForm Form;
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  EXPECT_EQ(Form.minimumSize(), QSize(385, 245));  // outer 393 x 272
  // The form grows from 386 x 287 to 500 x 347.
  const int Dw = 114, Dh = 60;
  Form.resize(386 + Dw, 287 + Dh);
  // Runs the event loop once so that pending resize and layout events are handled before any
  // geometry is read.
  QTest::qWait(0);
  // Everything widens by the same amount; the bar stays 17 high in its 33-pixel panel.
  EXPECT_EQ(Form.ProgressBar()->geometry(), QRect(8, 8, 370 + Dw, 17));
  // The memo takes all the extra height, 177 + 60 = 237. Panel1 below it keeps its 41 pixels and
  // only moves down, from 227 to 287.
  EXPECT_EQ(Form.MessagesMemo()->geometry(), QRect(8, 8, 369 + Dw, 177 + Dh));
  EXPECT_EQ(Form.CancelBtn()->geometry(), QRect(8, 8, 369 + Dw, 25));
  EXPECT_EQ(Form.CloseBtn()->geometry(), QRect(8, 8, 368 + Dw, 25));
  EXPECT_EQ(Form.Panel1()->geometry(), QRect(0, 227 + Dh, 386 + Dw, 41));
  // QWidget::resize limits the request to the minimum size, so asking for 10 x 10 ends at 385 x
  // 245.
  Form.resize(10, 10);
  QTest::qWait(0);
  EXPECT_EQ(Form.size(), QSize(385, 245));
}

// QProgressBar shows a busy animation when its minimum and maximum are both 0. A maximum of 0
// therefore has to be reported by Max() while the underlying range stays non-empty.
TEST(ProgressBar, EmptyRangeShowsAnEmptyBar) {
  TProgressBar Bar(nullptr);
  Bar.SetMax(0);
  Bar.SetPosition(0);
  EXPECT_EQ(Bar.Max(), 0);
  EXPECT_GT(Bar.maximum(), Bar.minimum());  // no busy animation
  EXPECT_EQ(Bar.value(), 0);
  // A real range set after the empty one must work again: position 4 of 4 fills the bar. The
  // comparison uses maximum(), so it holds whatever internal range the bar uses.
  Bar.SetMax(4);
  Bar.SetPosition(4);
  EXPECT_EQ(Bar.value(), Bar.maximum());
}

TEST(AboutBox, ShowsVersionNameAndLinks) {
  TAboutForm About;
  EXPECT_EQ(About.windowTitle(), "Info über...");
  EXPECT_EQ(About.size(), QSize(354, 314));
  EXPECT_EQ(About.VersionLabel()->text(), "Version 2.0");
  // Right-aligned: the right edge stays where "Version: ?" ended.
  QLabel Designed("Version: ?");
  // The font has to be set before adjustSize, which measures the text with it. QRect::right() is
  // inclusive, hence the -1: a label starting at 288 with a width of 50 ends at 337.
  Designed.setFont(About.VersionLabel()->font());
  Designed.adjustSize();
  EXPECT_EQ(About.VersionLabel()->geometry().right(), 288 + Designed.width() - 1);
  EXPECT_EQ(About.Label4()->text(), "Release: 07.05.2000");
  // The program name is split over two labels, so only the joined text can be compared.
  EXPECT_EQ(About.Label1()->text() + About.BorderLabel1()->Caption(), "Kolwerra");
  EXPECT_EQ(About.BorderLabel1()->geometry(), QRect(16, 32, 321, 45));
  EXPECT_EQ(About.BorderLabel1()->BorderColor(), QColor(Qt::white));
  EXPECT_EQ(About.Label3()->text(), "eMail-Kontakt:");
  EXPECT_EQ(About.URL1()->URL(), About.URL1()->text());
  // The mail link shows the bare address and carries the scheme only in its URL, while the web
  // link shows exactly what it opens.
  EXPECT_EQ(About.URL2()->URL(), "mailto:" + About.URL2()->text());
  EXPECT_TRUE(TURL::IsOpenable(About.URL1()->URL()));
  EXPECT_TRUE(TURL::IsOpenable(About.URL2()->URL()));
  EXPECT_TRUE(About.URL1()->font().underline());
  EXPECT_EQ(About.URL1()->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
  EXPECT_EQ(About.URL1()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(About.BitBtn1()->text(), "OK");

  About.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&About));
  QTest::mouseClick(About.BitBtn1(), Qt::LeftButton);
  // The OK button must both set the dialog's result and close it; either could fail without the
  // other.
  EXPECT_EQ(About.result(), QDialog::Accepted);
  EXPECT_FALSE(About.isVisible());
}

TEST(URL, OpensOnlyWebAndMailAddresses) {
  const std::pair<const char*, bool> Cases[] = {
      {"https://www.example.org/", true}, {"http://example.org/x", true}, {"mailto:a@example.org", true},
      {"", false},  {"file:///bin/sh", false}, {"/usr/bin/xterm", false}, {"javascript:alert(1)", false},
      {"mailto:", false}, {"https://", false}, {"smb://host/share", false}};
  for (auto [Address, Openable] : Cases) EXPECT_EQ(TURL::IsOpenable(Address), Openable) << Address;
  TURL Link;
  EXPECT_TRUE(Link.URL().isEmpty());
  Link.SetURL("file:///etc/passwd");
  // The refusal must come from Open itself and show in its return value, not just in IsOpenable.
  EXPECT_FALSE(Link.Open());
}

namespace {
// Renders a label and returns the bounding boxes of the pixels in two colours.
QImage Render(TBorderLabel& Label) {
  QImage Image(Label.size(), QImage::Format_RGB32);
  Label.render(&Image);
  return Image;
}
// Starts from a null rectangle, which takes on the first matching pixel when united with it;
// without a match the result stays empty. The masks drop the top byte, so only red, green and blue
// are compared.
QRect BoxOf(const QImage& Image, QRgb Colour) {
  QRect Box;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      if ((Image.pixel(x, y) & 0xFFFFFF) == (Colour & 0xFFFFFF)) Box |= QRect(x, y, 1, 1);
  return Box;
}
}  // namespace

TEST(BorderLabel, DrawsAOnePixelOutline) {
  TBorderLabel Label;
  QFont F("Liberation Sans");
  F.setPixelSize(20);
  F.setStyleStrategy(QFont::NoAntialias);  // exact pixels
  Label.setFont(F);
  QPalette P = Label.palette();
  P.setColor(QPalette::WindowText, Qt::black);
  Label.setPalette(P);
  Label.resize(60, 30);
  Label.SetColor(Qt::white);
  Label.SetCaption("IL");
  Label.SetBorderColor(Qt::red);

  QImage Image = Render(Label);
  // This box is the reference for the later renders, so font and caption must stay unchanged until
  // the end of the test.
  const QRect Text = BoxOf(Image, qRgb(0, 0, 0));
  const QRect Outline = BoxOf(Image, qRgb(255, 0, 0));
  ASSERT_FALSE(Text.isEmpty());
  // The outline reaches exactly one pixel further on each side: text from (3, 5) to (20, 18) would
  // need an outline from (2, 4) to (21, 19).
  EXPECT_EQ(Outline, Text.adjusted(-1, -1, 1, 1));
  // Every text pixel's diagonal neighbours are text or outline, never background.
  for (int y = Text.top(); y <= Text.bottom(); ++y)
    for (int x = Text.left(); x <= Text.right(); ++x)
      if ((Image.pixel(x, y) & 0xFFFFFF) == 0) {
        for (auto [Dx, Dy] : {std::pair{1, 1}, {-1, 1}, {-1, -1}, {1, -1}})
          EXPECT_NE(Image.pixel(x + Dx, y + Dy) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
      }

  // Same colours: the text is one pixel bolder in every diagonal direction.
  Label.SetBorderColor(Qt::black);
  EXPECT_EQ(BoxOf(Render(Label), qRgb(0, 0, 0)), Text.adjusted(-1, -1, 1, 1));

  // Centre layout moves the text down by half the free height.
  Label.SetBorderColor(Qt::red);
  Label.resize(60, 60);
  Label.SetLayout(TBorderLabel::tlCenter);
  const QRect Centred = BoxOf(Render(Label), qRgb(0, 0, 0));
  // With a font height of 24, for example, the shift is (60 - 24) / 2 = 18. One pixel of tolerance
  // absorbs rounding.
  EXPECT_NEAR(Centred.top() - Text.top(), (60 - QFontMetrics(F).height()) / 2, 1);

  // Disabled: engraved, without the outline colour.
  Label.setEnabled(false);
  // The border colour is red again at this point, so an empty box really means that no outline was
  // drawn.
  EXPECT_TRUE(BoxOf(Render(Label), qRgb(255, 0, 0)).isEmpty());
}
