#include "player/program.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/application.h"
#include "platform/desktop/file_drop.h"
#include "platform/desktop/mpris.h"
#include "platform/native_names.h"
#include "player/about_window.h"
#include "player/bar_keys.h"
#include "player/file_names.h"
#include "player/focus_ring.h"
#include "player/main_window.h"
#include "player/program_icon.h"
#include "player/settings_dialog.h"
#include "player/video_window.h"

namespace player {

namespace {

// The settings are written by the time the windows are destroyed; a sound
// server that does not answer must not keep the program from ending. Past
// the bound, the process ends at once with the normal status.
class ExitWatchdog {
 public:
  explicit ExitWatchdog(std::chrono::milliseconds bound)
      : thread_([this, bound] {
          std::unique_lock lock(mutex_);
          if (finished_.wait_for(lock, bound, [this] { return done_; })) return;
          std::fputs("tunora: the sound device did not close in time; ending without it\n", stderr);
          std::fflush(stderr);
          std::_Exit(EXIT_SUCCESS);
        }) {}
  ~ExitWatchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    finished_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the rest is built
};

// A command from the desktop runs as a click does: through the general
// error report, and not once the program is ending.
void RunCommand(const std::function<void()>& handler) {
  platform::Application& app = *platform::Application::instance();
  if (!app.Terminated()) app.Guarded(handler);
}

// A media command from the desktop acts as the bar's own buttons do: not
// while the bar takes no input.
void RunBarCommand(const TForm1& bar, const std::function<void()>& handler) {
  if (bar.AcceptsInput()) RunCommand(handler);
}

// Reports each change of a widget's enabled state, once the change is done,
// for as long as `owner` lives.
class EnabledWatch : public QObject {
 public:
  EnabledWatch(QWidget* widget, QObject* owner, std::function<void()> changed)
      : QObject(owner), changed_(std::move(changed)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) QTimer::singleShot(0, this, changed_);
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> changed_;
};

// What the bar and its device show, as the desktop's media controls see it.
platform::MprisState ReadPlayerState(const TForm1& bar) {
  platform::MprisState s;
  const platform::MediaPlayer& device = *bar.MediaPlayer1;
  s.volume = device.Volume();
  if (!bar.State().MediaOpen) return s;
  try {
    s.lengthMs = device.Length();
  } catch (const platform::EMCIDeviceError&) {
    return s;  // the device has closed the file
  }
  s.fileOpen = true;
  s.status = device.Mode() == platform::mpPlaying ? platform::MprisState::Playing : platform::MprisState::Paused;
  s.fileName = device.FileName();
  const platform::MediaTags tags = device.Tags();
  s.title = tags.title.isEmpty() ? NameOf(s.fileName) : tags.title;
  s.artist = tags.artist;
  s.positionMs = device.Position();
  return s;
}

// A move of the slider to `ms`, as the user's: the slider takes the focus
// first (which ends an initial play-through), then its change seeks.
void MoveSlider(TForm1& bar, qint64 ms) {
  bar.SlideFocus();
  bar.TrackBar1->setValue(static_cast<int>(ms));
}

void RaiseWindow(QWidget& window) {
  if (window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
}

}  // namespace

DesktopLinks::DesktopLinks(TForm1& bar, TForm3& video, const QDBusConnection& bus) : bar_(bar) {
  LinkDrops(video);
  LinkMediaControls(bus);
}

DesktopLinks::~DesktopLinks() = default;

void DesktopLinks::LinkDrops(TForm3& video) {
  for (QWidget* window : {static_cast<QWidget*>(&bar_), static_cast<QWidget*>(&video)}) {
    auto* target = new platform::FileDropTarget(window);
    QObject::connect(target, &platform::FileDropTarget::dropped, &bar_, [&bar = bar_](const QString& file) {
      RunCommand([&] { bar.OpenFileGiven(file); });
    });
  }
}

void DesktopLinks::LinkMediaControls(const QDBusConnection& bus) {
  TForm1& bar = bar_;
  auto mpris = std::make_unique<platform::MprisService>(kApplicationTitle, kDesktopId,
                                                        [&bar] { return ReadPlayerState(bar); });
  if (!mpris->Register(bus, QStringLiteral("tunora"))) return;
  platform::MprisService* m = mpris.get();
  const auto playEnabled = [&bar] { return bar.PlayBtn->isEnabledTo(&bar); };
  const auto stopEnabled = [&bar] { return bar.StopBtn->isEnabledTo(&bar); };
  QObject::connect(m, &platform::MprisService::playRequested, &bar, [=, &bar] {
    RunBarCommand(bar, [&] { if (playEnabled()) bar.PlayBtnClick(); });
  });
  for (auto request : {&platform::MprisService::pauseRequested, &platform::MprisService::stopRequested})
    QObject::connect(m, request, &bar, [=, &bar] { RunBarCommand(bar, [&] { if (stopEnabled()) bar.StopBtnClick(); }); });
  QObject::connect(m, &platform::MprisService::playPauseRequested, &bar, [=, &bar] {
    RunBarCommand(bar, [&] {
      if (stopEnabled())
        bar.StopBtnClick();
      else if (playEnabled())
        bar.PlayBtnClick();
    });
  });
  QObject::connect(m, &platform::MprisService::positionRequested, &bar,
                   [&bar](qint64 ms) { RunBarCommand(bar, [&] { MoveSlider(bar, ms); }); });
  QObject::connect(m, &platform::MprisService::volumeRequested, &bar,
                   [&bar](double volume) { bar.MediaPlayer1->SetVolume(volume); });
  QObject::connect(m, &platform::MprisService::raiseRequested, &bar, [&bar] { RaiseWindow(bar); });
  QObject::connect(m, &platform::MprisService::quitRequested, &bar, [&bar] { RunCommand([&] { bar.ExitBtnClick(); }); });
  // What the desktop shows follows the bar: every change of playback shows
  // in the Play and Stop buttons' looks, and the poll's tick catches the rest.
  for (QWidget* button : {static_cast<QWidget*>(bar.PlayBtn), static_cast<QWidget*>(bar.StopBtn)})
    new EnabledWatch(button, m, [m] { m->Refresh(); });
  QObject::connect(bar.Timer1, &QTimer::timeout, m, &platform::MprisService::Refresh);
  QObject::connect(bar.TrackBar1, &TTrackBar::changed, m, &platform::MprisService::AnnounceSeek);
  mpris_ = std::move(mpris);
}

QStringList TakeParameters(int& argc, char** argv) {
  QStringList params;
  for (int i = 1; i < argc; ++i) params << platform::NameFromNative(argv[i]);
  argc = argc > 0 ? 1 : 0;
  return params;
}

bool CreateForms(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend, int pixelsPerInch) {
  // Every window of the program, message boxes and dialogs included, shows
  // the program's icon.
  QApplication::setWindowIcon(ProgramIcon());
  ShowFocusRings();
  // The constructor sets Form1 itself: its start-up sequence already runs on it.
  new TForm1(params, std::move(backend), pixelsPerInch);
  if (Form1->Halted()) return false;
  Form3 = new TForm3(*Form1, *Form1->MediaPlayer1, pixelsPerInch);
  new BarKeys(*Form1, *Form3);
  Form2 = new TForm2(*Form1);
  Form4 = new TForm4(*Form1);
  return true;
}

void DestroyForms() {
  // The device draws into the video window's panel; let go of it first.
  if (Form1) Form1->MediaPlayer1->SetDisplay(nullptr);
  delete std::exchange(Form2, nullptr);
  delete std::exchange(Form3, nullptr);
  delete std::exchange(Form4, nullptr);
  delete Form1;  // clears Form1
}

int RunPlayer(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend,
              std::optional<std::chrono::milliseconds> teardownBound) {
  platform::Application& app = *platform::Application::instance();
  app.SetTitle(kApplicationTitle);
  QGuiApplication::setDesktopFileName(kDesktopId);
  if (CreateForms(params, std::move(backend))) {
    const DesktopLinks links(*Form1, *Form3, QDBusConnection::sessionBus());
    Form1->show();
    app.exec();
  }
  std::optional<ExitWatchdog> watchdog;
  if (teardownBound) watchdog.emplace(*teardownBound);
  DestroyForms();
  return 0;
}

}  // namespace player
