#include "player/program.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/app/application.h"
#include "platform/app/end_signals.h"
#include "platform/desktop/file_drop.h"
#include "platform/desktop/mpris.h"
#include "platform/files/native_names.h"
#include "player/about_window.h"
#include "player/bar_keys.h"
#include "player/file_names.h"
#include "player/focus_ring.h"
#include "player/main_window.h"
#include "player/playback.h"
#include "player/program_icon.h"
#include "player/settings_dialog.h"
#include "player/video_window.h"

namespace player {

TForm1* Form1 = nullptr;
TForm3* Form3 = nullptr;
TForm2* Form2 = nullptr;
TForm4* Form4 = nullptr;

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

// Every command from outside the bar (media controls, drops, keys) acts as
// the bar's own buttons do: not while the bar takes no click.
void RunBarCommand(const TForm1& bar, const std::function<void()>& handler) {
  if (bar.AcceptsInput()) RunCommand(handler);
}

// A file given from outside (dropped on a window, or sent by the media
// controls) opens as one chosen with "Open..." does.
void OpenFromOutside(TForm1& bar, const QString& file) {
  RunBarCommand(bar, [&] { bar.OpenFileGiven(file); });
}

// The media controls' Playing, Paused or Stopped: what the Play and Stop
// buttons show.
platform::MprisState::Status StatusShown(Look look) {
  switch (look) {
    case Look::Playing: return platform::MprisState::Playing;
    case Look::Halted: return platform::MprisState::Paused;
    case Look::NoFile: break;
  }
  return platform::MprisState::Stopped;
}

// What the bar shows, as the desktop's media controls see it: its buttons'
// look and its slider's place, the file and its tags from the device.
platform::MprisState ReadPlayerState(const TForm1& bar) {
  platform::MprisState s;
  const Playback& core = bar.Core();
  const platform::MediaPlayer& device = core.Device();
  s.volume = device.Volume();
  if (!core.Flags().MediaOpen) return s;
  try {
    s.lengthMs = device.Length();
  } catch (const platform::EMCIDeviceError&) {
    return s;  // the device has closed the file
  }
  s.fileOpen = true;
  s.status = StatusShown(core.CurrentLook());
  s.fileName = device.FileName();
  const platform::MediaTags tags = device.Tags();
  s.title = tags.title.isEmpty() ? NameOf(s.fileName) : tags.title;
  s.artist = tags.artist;
  s.positionMs = bar.TrackBar1->Position();
  return s;
}

// A move of the slider to `ms`, as the user's: the slider takes the focus
// first (which ends an initial play-through), then its change seeks.
void MoveSlider(TForm1& bar, qint64 ms) {
  bar.SlideFocus();
  bar.TrackBar1->setValue(static_cast<int>(ms));
}

// The window the user's input goes to: a box or dialog that is up, else the
// About window while it holds the bar, else the bar.
QWidget& InputWindow(TForm1& bar) {
  if (QWidget* modal = QApplication::activeModalWidget()) return *modal;
  if (!bar.isEnabled() && Form2 && Form2->isVisible()) return *Form2;
  return bar;
}

// The bar comes back from the task bar, and whatever holds its input comes
// up above it.
void RaiseInputWindow(TForm1& bar) {
  if (bar.isMinimized()) bar.showNormal();
  QWidget& window = InputWindow(bar);
  if (window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
}

}  // namespace

DesktopLinks::DesktopLinks(TForm1& bar, TForm3& video, const QDBusConnection& bus) : bar_(bar), core_(bar.Core()) {
  LinkDrops(video);
  LinkMediaControls(bus);
}

DesktopLinks::~DesktopLinks() = default;

void DesktopLinks::LinkDrops(TForm3& video) {
  for (QWidget* window : {static_cast<QWidget*>(&bar_), static_cast<QWidget*>(&video)}) {
    auto* target = new platform::FileDropTarget(window, [&bar = bar_] { return bar.AcceptsInput(); });
    QObject::connect(target, &platform::FileDropTarget::dropped, &bar_,
                     [&bar = bar_](const QString& file) { OpenFromOutside(bar, file); });
  }
}

void DesktopLinks::LinkMediaControls(const QDBusConnection& bus) {
  TForm1& bar = bar_;
  Playback& core = core_;
  auto mpris = std::make_unique<platform::MprisService>(kApplicationTitle, kDesktopId,
                                                        [&bar] { return ReadPlayerState(bar); });
  if (!mpris->Register(bus, QStringLiteral("tunora"))) return;
  platform::MprisService* m = mpris.get();
  const auto playEnabled = [&core] { return core.CurrentLook() == Look::Halted; };
  const auto stopEnabled = [&core] { return core.CurrentLook() == Look::Playing; };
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
  QObject::connect(m, &platform::MprisService::volumeRequested, &bar, [&bar, &core](double volume) {
    RunBarCommand(bar, [&] { core.Device().SetVolume(volume); });
  });
  QObject::connect(m, &platform::MprisService::openRequested, &bar,
                   [&bar](const QString& file) { OpenFromOutside(bar, file); });
  QObject::connect(m, &platform::MprisService::raiseRequested, &bar, [&bar] { RaiseInputWindow(bar); });
  QObject::connect(m, &platform::MprisService::quitRequested, &bar,
                   [&bar] { RunBarCommand(bar, [&] { bar.ExitBtnClick(); }); });
  // What the desktop shows follows the core: every change of playback shows
  // in its look, once the change is done, and the poll's tick catches the rest
  // (a poll at rest has nothing to catch: then only commands change anything).
  QObject::connect(&core, &Playback::lookChanged, m,
                   [m] { QTimer::singleShot(0, m, &platform::MprisService::Refresh); });
  QObject::connect(core.PollTimer(), &RestingTimer::timeout, m, &platform::MprisService::Refresh);
  QObject::connect(&core, &Playback::seeked, m, &platform::MprisService::AnnounceSeek);
  mpris_ = std::move(mpris);
}

QStringList TakeParameters(int& argc, char** argv) {
  QStringList params;
  for (int i = 1; i < argc; ++i) params << platform::NameFromNative(argv[i]);
  argc = argc > 0 ? 1 : 0;
  return params;
}

Program::Program(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend, int pixelsPerInch)
    : core_(std::make_unique<Playback>(std::move(backend))) {
  // Every window of the program, message boxes and dialogs included, shows
  // the program's icon.
  QApplication::setWindowIcon(ProgramIcon());
  ShowFocusRings();
  bar_ = std::make_unique<TForm1>(*core_, pixelsPerInch);
  Form1 = bar_.get();
  QObject::connect(bar_.get(), &TForm1::leaving, bar_.get(), [this] { CloseSecondaryWindows(Closing::HideFirst); });
  bar_->Start(params);
  if (bar_->Halted()) return;
  video_ = std::make_unique<TForm3>(*core_, bar_->PixelsPerInch(), pixelsPerInch);
  Form3 = video_.get();
  QObject::connect(core_.get(), &Playback::videoWanted, video_.get(), [this](VideoShow how) { ShowVideo(how); });
  QObject::connect(core_.get(), &Playback::videoUnwanted, video_.get(), &QWidget::hide);
  new BarKeys(*bar_, *video_, *core_);
  about_ = std::make_unique<TForm2>(*bar_);
  Form2 = about_.get();
  QObject::connect(bar_.get(), &TForm1::aboutWanted, about_.get(), &TForm2::ShowOnTop);
  settings_ = std::make_unique<TForm4>(*bar_);
  Form4 = settings_.get();
  QObject::connect(bar_.get(), &TForm1::settingsWanted, settings_.get(), [this] {
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
  });
  started_ = true;
}

Program::~Program() {
  links_.reset();
  CloseSecondaryWindows(Closing::AsTheyAre);
  Form1 = nullptr;
  bar_.reset();
}

void Program::LinkDesktop(const QDBusConnection& bus) { links_ = std::make_unique<DesktopLinks>(*bar_, *video_, bus); }

namespace {

template <typename Form>
void CloseWindow(std::unique_ptr<Form>& owned, Form*& name, bool hideFirst) {
  if (!owned) return;
  if (hideFirst && owned->isVisible()) owned->hide();
  name = nullptr;
  owned.reset();
}

}  // namespace

void Program::CloseSecondaryWindows(Closing how) {
  const bool hideFirst = how == Closing::HideFirst;
  CloseWindow(about_, Form2, hideFirst);
  // The device draws into the video window's panel; let go of it first.
  if (video_) core_->Device().SetDisplay(nullptr);
  CloseWindow(video_, Form3, hideFirst);
  CloseWindow(settings_, Form4, hideFirst);
}

// The bar stays above the program's other windows, also where no window
// manager keeps it on top. A file loaded later gives the device the panel
// before the window shows; the first video once it shows.
void Program::ShowVideo(VideoShow how) {
  platform::MediaPlayer& device = core_->Device();
  if (how == VideoShow::ForLoadedFile) {
    device.SetDisplay(video_->Panel1);
    video_->FitPicture();
  }
  video_->show();
  bar_->raise();
  if (how == VideoShow::AtStart) device.SetDisplay(video_->Panel1);
}

namespace {

// The system asks the program to end (a logout, `kill`, Ctrl+C). A box or
// dialog still up is closed first, as its close box would close it, and the
// request waits until control is back in the main event loop: Exit destroys
// windows such a box may stand on. Then the program leaves as Exit does.
void EndOnRequest(TForm1& bar) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal || QThread::currentThread()->loopLevel() > 1) {
    if (modal && !modal->close()) modal->hide();
    QTimer::singleShot(0, &bar, [&bar] { EndOnRequest(bar); });
    return;
  }
  bar.ExitOnRequest();
}

// The program of a test, between CreateForms and DestroyForms.
std::unique_ptr<Program>& TestProgram() {
  static std::unique_ptr<Program> program;
  return program;
}

}  // namespace

bool CreateForms(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend, int pixelsPerInch) {
  TestProgram().reset();
  TestProgram() = std::make_unique<Program>(params, std::move(backend), pixelsPerInch);
  return TestProgram()->Started();
}

void DestroyForms() { TestProgram().reset(); }

int RunPlayer(const QStringList& params, std::unique_ptr<platform::MediaBackend> backend,
              std::optional<std::chrono::milliseconds> teardownBound) {
  platform::Application& app = *platform::Application::instance();
  app.SetTitle(kApplicationTitle);
  QGuiApplication::setDesktopFileName(kDesktopId);
  // From the start-up prompt on; the bar is the first window made.
  platform::EndSignals endSignals;
  QObject::connect(&endSignals, &platform::EndSignals::requested, &app, [] {
    if (Form1) EndOnRequest(*Form1);
  });
  std::optional<Program> program(std::in_place, params, std::move(backend));
  if (program->Started()) {
    program->LinkDesktop(QDBusConnection::sessionBus());
    program->Bar().show();
    app.exec();
  }
  std::optional<ExitWatchdog> watchdog;
  if (teardownBound) watchdog.emplace(*teardownBound);
  program.reset();
  return 0;
}

}  // namespace player
