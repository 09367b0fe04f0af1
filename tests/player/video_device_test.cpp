// The video window on the GStreamer device with a real video: "Original
// Size" shows it pixel for pixel, a resize stretches it over the panel, and
// a scan moves the real position and plays on from there.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <functional>

#include "platform/app/application.h"
#include "platform/media/gst_backend.h"
#include "platform/media/video_surface.h"
#include "player/main_window.h"
#include "player/program.h"
#include "player/video_window.h"
#include "tests/support/scripted_prompts.h"

namespace {

using player::Form1;
using player::Form3;

// The picture's size in pixels; the test for "Original Size" expects the panel to come to exactly
// this.
constexpr QSize kNatural(64, 48);
// Kept to whole seconds, because SetUp hands ffmpeg kLengthMs / 1000: 10000 becomes a duration of
// 10.
constexpr qint64 kLengthMs = 10000;

// Runs the event loop between looks, so that queued signals and paints can make the condition
// true. The condition is tested before the clock, so one that already holds passes at once.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.hasExpired(ms)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}

// The two limits leave a gap between them: a grey near 127, which scaling makes of neighbouring
// black and white pixels, counts as neither.
bool White(QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; }
bool Black(QColor c) { return c.red() < 25 && c.green() < 25 && c.blue() < 25; }

class VideoDevice : public ::testing::Test {
 protected:
  // The environment points into the temporary folder before the forms are created, so settings
  // looked up through these variables come from there. A failed ASSERT ends SetUp, and the test
  // body is then not run.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8());
    // A one-pixel black and white checker, stored losslessly as RGB.
    clip_ = dir_.path() + "/checker.avi";
    QProcess ffmpeg;
    // mod(X+Y,2) makes pixel (0,0) black and (1,0) white; the pixel test below counts on this
    // parity.
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                            QStringLiteral("color=c=black:s=%1x%2:r=10:d=%3,format=rgb24,"
                                           "geq=r='255*mod(X+Y,2)':g='255*mod(X+Y,2)':b='255*mod(X+Y,2)'")
                                .arg(kNatural.width())
                                .arg(kNatural.height())
                                .arg(kLengthMs / 1000),
                            "-c:v", "png", "-pix_fmt", "rgb24", clip_});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().data();
    platform::Application::instance()->SetPrompts(&prompts_);
    ASSERT_TRUE(player::CreateForms({clip_}, platform::MakeGstBackend("fakeaudiosink"), 96));
    Form1->show();
    ASSERT_TRUE(WaitUntil([] { return Form3->isVisible() && device().Mode() == platform::mpPlaying; }, 10000));
    surface_ = Form3->Panel1->findChild<platform::VideoSurface*>();
    ASSERT_NE(surface_, nullptr);
    // The playing mode can be reached before the first frame arrives, and a shot taken then would
    // show no checker.
    ASSERT_TRUE(WaitUntil([&] { return !surface_->frame().isNull(); }, 10000)) << "no picture";
  }
  void TearDown() override {
    // The forms go first, while the prompts are still attached, so a question asked during their
    // destruction is also caught by the last check.
    player::DestroyForms();
    platform::Application::instance()->SetPrompts(nullptr);
    EXPECT_TRUE(prompts_.asked().empty());
  }

  static platform::MediaPlayer& device() { return *Form1->MediaPlayer1; }
  // The panel as it is on the screen, once the next frame has been painted.
  QImage panelShot() {
    QCoreApplication::processEvents();
    return Form3->Panel1->grab().toImage();
  }

  QTemporaryDir dir_;
  testsupport::ScriptedPrompts prompts_;
  QString clip_;
  platform::VideoSurface* surface_ = nullptr;
};

TEST_F(VideoDevice, OriginalSizeShowsThePicturePixelForPixel) {
  // Starts from a size other than the natural one, so that the click has something to change.
  Form3->SetClientSize(300, 260);
  Form3->DefaultClick();
  ASSERT_EQ(Form3->Panel1->size(), kNatural);
  EXPECT_EQ(device().DisplayRect(), (platform::TRect{0, 0, kNatural.width(), kNatural.height()}));
  const QImage shot = panelShot();
  ASSERT_EQ(shot.size(), kNatural);
  int wrong = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) wrong += ((x + y) % 2 ? !White(shot.pixelColor(x, y)) : !Black(shot.pixelColor(x, y)));
  EXPECT_EQ(wrong, 0) << "the checker did not survive: the picture is scaled or shifted";

  // Resized: the picture covers the whole new panel (the panel alone is black).
  Form3->SetClientSize(200, 180);
  // The button row takes 35 pixels of the height: 180 - 35 = 145.
  ASSERT_EQ(Form3->Panel1->size(), QSize(200, 145));
  EXPECT_EQ(surface_->geometry(), Form3->Panel1->rect());
  const QImage stretched = panelShot();
  // Each corner starts a patch of 10 by 10 pixels; the last one reaches x = 199 and y = 144, the
  // panel's far edge.
  for (const QPoint corner : {QPoint(0, 0), QPoint(190, 0), QPoint(0, 135), QPoint(190, 135)}) {
    bool white = false;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) white |= White(stretched.pixelColor(corner + QPoint(x, y)));
    EXPECT_TRUE(white) << "no picture near " << corner.x() << "," << corner.y();
  }
}

TEST_F(VideoDevice, ScanMovesTheRealPositionAndPlaysOnFromThere) {
  Form1->StopBtn->click();  // paused: the position stands still
  device().SetPosition(3000);
  const qint64 from = device().Position();
  // The mouse events go to the window and not to the button, so the point is given in the window's
  // coordinates.
  const QPoint fwd = Form3->Fwd->mapTo(Form3, Form3->Fwd->rect().center());
  QTest::mousePress(Form3->windowHandle(), Qt::LeftButton, {}, fwd);
  // Calls the tick directly, so the step can be measured without waiting for the timer.
  Form3->Timer1Timer();
  // 10000 / 50 = 200 ms, so a scan from 3000 should land near 3200, give or take 40.
  const qint64 step = kLengthMs / 50;
  EXPECT_NEAR(device().Position(), from + step, 40);
  EXPECT_EQ(Form1->TrackBar1->Position(), device().Position());
  // Read before the release, because playing resumes there and moves the position on.
  const qint64 reached = device().Position();
  QTest::mouseRelease(Form3->windowHandle(), Qt::LeftButton, {}, fwd);
  EXPECT_EQ(device().Mode(), platform::mpPlaying);
  ASSERT_TRUE(WaitUntil([&] { return device().Position() > reached + 300; }, 10000));
  EXPECT_LT(device().Position(), reached + 5000) << "played from elsewhere than where the scan stopped";
}

}  // namespace
