// What assistive technology and dense screens get: every button's and the
// slider's accessible name and role, the slider's time, the glyphs drawn
// for the screen's pixel ratio, and the focus ring's contrast.
#include <QAccessible>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <cmath>
#include <climits>

#include "player/glyphs.h"
#include "player/track_bar.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

QString Said(QWidget* widget, QAccessible::Text text) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
  return a ? a->text(text) : QStringLiteral("<none>");
}
QAccessible::Role RoleOf(QWidget* widget) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
  return a ? a->role() : QAccessible::NoRole;
}

TEST_F(PlayerTest, EveryButtonIsNamedByItsHint) {
  ASSERT_TRUE(start({kSong}));
  const std::pair<QWidget*, const char*> buttons[] = {
      {f().PlayBtn, "Play"},        {f().StopBtn, "Stop"},
      {f().RewBtn, "Replay"},       {f().Mode1Btn, "Mode"},
      {f().Mode2Btn, "Mode"},       {f().MinimBtn, "Minimize"},
      {f().ExitBtn, "Exit"},        {Form3->Back, "Rewind"},
      {Form3->Default, "Original Size"}, {Form3->Fwd, "Fast Forward"},
      {Form2->okbtn, "OK"},         {Form2->BitBtn1, "Go to the Brevis info page!"},
      {Form4->OkBtn, "OK"},         {Form4->CancelBtn, "Cancel"},
      {Form4->OpenBtn, "Choose Mixer"},
  };
  for (const auto& [button, name] : buttons) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Said(button, QAccessible::Name), name);
    EXPECT_EQ(RoleOf(button), QAccessible::Button);
  }
}

TEST_F(PlayerTest, SliderIsNamedPositionAndSaysTheTimePlayed) {
  settings("ShowSlider=1\r\n");
  const struct {
    qint64 played;
    const char* said;
  } cases[] = {{0, "0:00 of 1:15"}, {999, "0:00 of 1:15"}, {1000, "0:01 of 1:15"},
               {61500, "1:01 of 1:15"}, {75000, "1:15 of 1:15"}};
  startWithoutFile();
  EXPECT_EQ(Said(f().TrackBar1, QAccessible::Name), "Position");
  EXPECT_EQ(RoleOf(f().TrackBar1), QAccessible::Slider);
  EXPECT_EQ(Said(f().TrackBar1, QAccessible::Description), "0:00 of 0:00");
  sim->addMedia("/media/long.wav", {75000, {}});
  f().OpenFileGiven("/media/long.wav");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    f().TrackBar1->SetPosition(static_cast<int>(c.played));
    EXPECT_EQ(Said(f().TrackBar1, QAccessible::Description), c.said);
  }
  // The hint still shows the file's name.
  EXPECT_EQ(f().TrackBar1->toolTip(), "/media/long.wav");
}

TEST(TimeText, IsMinutesAndSecondsAndHoursFromAnHourUp) {
  const struct {
    qint64 ms;
    const char* text;
  } cases[] = {{-5, "0:00"},          {0, "0:00"},          {999, "0:00"},          {59999, "0:59"},
               {60000, "1:00"},       {3599999, "59:59"},   {3600000, "1:00:00"},   {3661000, "1:01:01"},
               {10800000, "3:00:00"}, {36000000, "10:00:00"}, {INT_MAX, "596:31:23"}};
  for (const auto& c : cases) EXPECT_EQ(player::TimeText(c.ms), c.text) << c.ms;
}

// A screen reader reads the value, not the milliseconds the slider counts:
// whole seconds as the number, the time as its text.
TEST_F(PlayerTest, SliderValueIsTheTimeInSecondsAndAsText) {
  settings("ShowSlider=1\r\n");
  startWithoutFile();
  sim->addMedia("/media/book.wav", {10800000, {}});
  f().OpenFileGiven("/media/book.wav");
  const struct {
    int played;
    int seconds;
    const char* value;
    const char* said;
  } cases[] = {{0, 0, "0:00", "0:00 of 3:00:00"},
               {2546, 2, "0:02", "0:02 of 3:00:00"},
               {3599999, 3599, "59:59", "59:59 of 3:00:00"},
               {3600000, 3600, "1:00:00", "1:00:00 of 3:00:00"},
               {10800000, 10800, "3:00:00", "3:00:00 of 3:00:00"}};
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f().TrackBar1);
  ASSERT_TRUE(a && a->valueInterface());
  EXPECT_EQ(a->role(), QAccessible::Slider);
  EXPECT_EQ(a->valueInterface()->maximumValue().toInt(), 10800);
  EXPECT_EQ(a->valueInterface()->minimumValue().toInt(), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    f().TrackBar1->SetPosition(c.played);
    EXPECT_EQ(a->valueInterface()->currentValue().toInt(), c.seconds);
    EXPECT_EQ(a->text(QAccessible::Value), c.value);
    EXPECT_EQ(a->text(QAccessible::Description), c.said);
  }
  // Set by a screen reader: a move by the user, in seconds.
  int moves = 0;
  QObject::connect(f().TrackBar1, &player::TTrackBar::changed, [&] { ++moves; });
  a->valueInterface()->setCurrentValue(90);
  EXPECT_EQ(f().TrackBar1->Position(), 90000);
  EXPECT_EQ(moves, 1);
}

// Windows are windows to a screen reader, dialogs dialogs, and the fields
// are named by their labels.
TEST_F(PlayerTest, WindowsHaveTheirRolesAndFieldsTheirLabels) {
  ASSERT_TRUE(start({kSong}));
  const std::pair<QWidget*, QAccessible::Role> windows[] = {
      {&f(), QAccessible::Window}, {Form3, QAccessible::Window}, {Form2, QAccessible::Dialog}, {Form4, QAccessible::Dialog}};
  for (const auto& [window, role] : windows) {
    SCOPED_TRACE(window->windowTitle().toStdString());
    EXPECT_EQ(RoleOf(window), role);
    EXPECT_EQ(Said(window, QAccessible::Name), window->windowTitle());
  }
  EXPECT_EQ(Said(Form2->Edit1, QAccessible::Name), "For new versions and information, visit");
  EXPECT_EQ(Said(Form4->Edit1, QAccessible::Name), "Mixer application:");
}

// Drawn afresh for each pixel ratio: the size follows the ratio, and every
// pixel is ink or clear (an enlarged bitmap leaves half-clear pixels).
TEST(Glyphs, AreDrawnForThePixelRatioWithoutHalfClearPixels) {
  using player::Glyph;
  const Glyph glyphs[] = {Glyph::Play, Glyph::Stop,    Glyph::Replay,  Glyph::Mode1, Glyph::Mode2,
                          Glyph::Minimize, Glyph::Exit, Glyph::Back, Glyph::Default, Glyph::Fwd};
  for (const Glyph glyph : glyphs) {
    const QImage one = player::DrawGlyphImage(glyph, QIcon::Normal, 1);
    EXPECT_EQ(one, player::DrawGlyph(glyph).copy(0, 0, 14, 13)) << "at 1x the bitmap of old";
    for (const qreal scale : {1.0, 1.5, 2.0}) {
      SCOPED_TRACE(::testing::Message() << int(glyph) << " at " << scale);
      player::GlyphButton button(glyph, "hint", {17, 17}, nullptr);
      for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        const QImage image = player::DrawGlyphImage(glyph, mode, scale);
        EXPECT_EQ(image.size(), QSize(std::ceil(14 * scale), std::ceil(13 * scale)));
        EXPECT_EQ(image.devicePixelRatio(), scale);
        int half = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x) half += qAlpha(image.pixel(x, y)) % 255 != 0;
        EXPECT_EQ(half, 0);
        // The button shows exactly this at that ratio.
        const QImage shown = button.icon().pixmap(QSize(14, 13), scale, mode).toImage();
        EXPECT_EQ(shown.convertToFormat(image.format()), image);
      }
      // At 2x each pixel of the 1x image is a block of four alike, but for
      // the slanted edges.
      if (scale != 2.0) continue;
      const QImage two = player::DrawGlyphImage(glyph, QIcon::Normal, 2);
      int differing = 0, ink = 0;
      for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 14; ++x) {
          const bool inked = qAlpha(one.pixel(x, y)) != 0;
          ink += inked;
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) differing += (qAlpha(two.pixel(2 * x + dx, 2 * y + dy)) != 0) != inked;
        }
      EXPECT_LE(differing, ink) << "no more than a quarter of the ink's blocks differ";
    }
  }
}

// WCAG relative luminance and contrast.
double Luminance(QRgb c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The bar's buttons and a dialog's: each pixel of the focused button's edge
// stands out at least 3:1 from the same pixel unfocused.
TEST_F(PlayerTest, FocusRingContrastsAtLeastThreeToOne) {
  ASSERT_TRUE(start({kSong}));
  for (QPushButton* button : {static_cast<QPushButton*>(f().StopBtn), Form2->okbtn, Form4->CancelBtn}) {
    SCOPED_TRACE(button->accessibleName().toStdString());
    const auto draw = [&](bool focused) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      option.icon = button->icon();
      option.iconSize = button->iconSize();
      option.state.setFlag(QStyle::State_HasFocus, focused);
      QImage image(button->size(), QImage::Format_RGB32);
      image.fill(button->palette().color(QPalette::Window));
      QPainter p(&image);
      button->style()->drawControl(QStyle::CE_PushButton, &option, &p, button);
      return image;
    };
    const QImage plain = draw(false), focused = draw(true);
    const QRect edge = plain.rect();
    double weakest = 100;
    for (int x = 0; x < edge.width(); ++x)
      for (int y : {0, edge.height() - 1}) weakest = std::min(weakest, Contrast(plain.pixel(x, y), focused.pixel(x, y)));
    for (int y = 0; y < edge.height(); ++y)
      for (int x : {0, edge.width() - 1}) weakest = std::min(weakest, Contrast(plain.pixel(x, y), focused.pixel(x, y)));
    EXPECT_GE(weakest, 3.0);
  }
}

}  // namespace
}  // namespace playertest
