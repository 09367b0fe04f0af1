#pragma once
// A temporary world for the player: HOME and the XDG config folder in a
// temporary folder, a simulated media device whose clock the test moves,
// message boxes and file dialogs answered from queues.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "platform/app/application.h"
#include "platform/media/sim_backend.h"
#include "player/about_window.h"
#include "player/file_names.h"
#include "player/main_window.h"
#include "player/program.h"
#include "player/settings_dialog.h"
#include "player/video_window.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/scripted_prompts.h"

namespace playertest {

using player::Form1;
using player::Form2;
using player::Form3;
using player::Form4;

inline const QString kSong = QStringLiteral("/media/song.wav");
inline const QString kTune = QStringLiteral("/media/tune.mid");
inline const QString kClip = QStringLiteral("/media/clip.avi");
inline constexpr qint64 kSongLength = 3000;
inline constexpr qint64 kClipLength = 5000;

// Polls `done` while handling events, for at most `ms`.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.hasExpired(ms)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    root = root_.path();
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    app()->SetTitle(player::kApplicationTitle);
    app()->SetPrompts(&prompts);
  }

  void TearDown() override {
    player::DestroyForms();
    app()->SetPrompts(nullptr);
  }

  static platform::Application* app() { return platform::Application::instance(); }

  QString ini() const { return root + "/config/TUNORA.INI"; }
  void writeIni(const QByteArray& text) {
    QDir().mkpath(root + "/config");
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QByteArray readIni() const {
    QFile f(ini());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // Settings with the given Other keys.
  void settings(const QByteArray& otherKeys) { writeIni("[Other]\r\n" + otherKeys); }

  // Creates the four windows as the program does, on the simulated device,
  // as a fresh run: no termination asked for yet.
  bool start(const QStringList& params, int pixelsPerInch = 96) {
    app()->CancelTerminate();
    auto backend = std::make_unique<platform::SimBackend>();
    sim = backend.get();
    sim->addMedia(kSong, {kSongLength, {}});
    sim->addMedia(kTune, {kSongLength, {}});
    sim->addMedia(kClip, {kClipLength, QSize(320, 240)});
    sim->addMedia("/media/song.Wav", {kSongLength, {}});
    sim->addMedia("/media/tune.mp3", {kSongLength, {}, {"Morning Tune", "The Testers"}});
    sim->addMedia("/media/noextension", {kSongLength, QSize(160, 120)});
    sim->addMedia("/media/my song.wav", {kSongLength, {}});
    return player::CreateForms(params, std::move(backend), pixelsPerInch);
  }
  // Starts without parameters; the prompt is cancelled and its box closed
  // through the close box, so the player goes on without a file.
  void startWithoutFile(int pixelsPerInch = 96) {
    prompts.queue(platform::Answer::Cancel);
    ASSERT_TRUE(start({}, pixelsPerInch));
    prompts.clear();
  }

  player::TForm1& f() { return *Form1; }
  platform::MediaPlayer& device() { return *Form1->MediaPlayer1; }
  platform::TMPModes mode() { return device().Mode(); }

  // Delivers what is queued: the device's reports, deferred calls.
  static void deliver() { QCoreApplication::sendPostedEvents(); }
  // Moves the device's clock on and delivers what that caused.
  void run(qint64 ms) {
    sim->advance(ms);
    deliver();
  }

  bool playingLook() { return !f().PlayBtn->isEnabled() && f().StopBtn->isEnabled(); }
  bool haltedLook() { return f().PlayBtn->isEnabled() && !f().StopBtn->isEnabled(); }
  bool noFileLook() { return !f().PlayBtn->isEnabled() && !f().StopBtn->isEnabled(); }
  bool secondaryWindowsGone() { return !Form2 && !Form3 && !Form4; }

  QString root;
  testsupport::ScriptedPrompts prompts;
  testsupport::ScriptedFileDialogs dialogs;
  platform::SimBackend* sim = nullptr;  // owned by the device

 private:
  QTemporaryDir root_;
};

}  // namespace playertest
