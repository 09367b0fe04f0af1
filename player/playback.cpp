#include "player/playback.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "player/file_names.h"

namespace player {

namespace {

constexpr int kPollInterval = 100;
constexpr int kResumeDelay = 500;
constexpr int kPlayAskInterval = 10;
// A scan step: a fiftieth of the length.
constexpr qint64 kScanSteps = 50;

}  // namespace

Playback::Playback(std::unique_ptr<platform::MediaBackend> backend, QObject* parent)
    : QObject(parent),
      device_(new platform::MediaPlayer(std::move(backend), this)),
      poll_(new RestingTimer(kPollInterval, this)),
      resume_(new QTimer(this)) {
  poll_->start();
  resume_->setInterval(kResumeDelay);
  connect(poll_, &RestingTimer::timeout, this, [this] { Run(&Playback::Tick); });
  // The device's mode reaches mpPlaying only by a Play or a resuming Pause.
  connect(device_, &platform::MediaPlayer::started, poll_, &RestingTimer::wake);
  connect(resume_, &QTimer::timeout, this, [this] { Run(&Playback::ResumeNow); });
  connect(device_, &platform::MediaPlayer::notified, this, [this] { Run(&Playback::EndReported); });
  connect(device_, &platform::MediaPlayer::failed, this,
          [this](const QString& cause) { guard_([&] { Fail(cause); }); });
}

void Playback::Run(void (Playback::*handler)()) {
  guard_([&] { (this->*handler)(); });
}

void Playback::SetLook(Look look) {
  look_ = look;
  poll_->wake();
  emit lookChanged(look);
}

void Playback::ShowPosition(qint64 ms) {
  shownPosition_ = static_cast<int>(ms);
  emit positionChanged(shownPosition_);
}

void Playback::SetTimer(QTimer* timer, bool on) {
  if (!on)
    timer->stop();
  else if (!timer->isActive())
    timer->start();
}

// ---- Options ----------------------------------------------------------------

// The device learns it too: a looping file then restarts without a gap.
void Playback::SetLoopFiles(bool on) {
  f_.LoopFiles = on;
  device_->SetLooping(on);
}

void Playback::SetPolling(bool on) {
  if (on)
    poll_->start();
  else
    poll_->stop();
}

void Playback::ResumeAfterDialog() {
  SetPolling(false);
  SetTimer(resume_, true);
}

// ---- Loading ----------------------------------------------------------------

void Playback::BeginInitialPlay(const QString& fileName) {
  f_.InitialPlay = true;
  device_->SetFileName(fileName);
  SetLook(Look::Playing);
}

void Playback::LoadMedia(const QString& FileName) {
  device_->SetFileName(FileName);
  emit fileChanged(FileName);
  try {
    device_->Open();
  } catch (const platform::EMCIDeviceError& e) {
    f_.MediaOpen = false;
    emit failed(QString::fromUtf8(e.what()));
    emit loadFailed();
    return;
  }
  f_.MediaOpen = true;
  const int length = static_cast<int>(device_->Length());
  // The slider keeps its place within the new length.
  shownPosition_ = std::clamp(shownPosition_, 0, std::max(length, 0));
  emit lengthChanged(length);
  // A file without a picture plays on the bar alone, whatever its name.
  const bool audio = IsAudioFile(device_->FileName()) || !device_->HasVideo();
  if (f_.FirstLoad) {
    if (audio) {
      StartPlayback();
      f_.FirstLoad = false;
      f_.VideoPending = false;
    } else {
      f_.VideoPending = true;  // the poll starts it once the bar shows
    }
    SetPolling(true);
    return;
  }
  if (audio)
    emit videoUnwanted();
  else
    emit videoWanted(VideoShow::ForLoadedFile);
  StartPlayback();
  SetPolling(true);
}

void Playback::OpenFile(const QString& FileName) {
  if (f_.MediaOpen) device_->Stop();
  SetLook(Look::Playing);
  LoadMedia(FileName);
}

void Playback::HaltForOpen() {
  SetPolling(false);
  f_.InitialPlay = false;
  if (f_.MediaOpen) device_->Stop();
  f_.UserStopped = true;
  SetLook(f_.MediaOpen ? Look::Halted : Look::NoFile);
}

// ---- Play, Stop, Replay, the slider ------------------------------------------

void Playback::StartPlayback() {
  device_->Play();
  device_->SetNotify(true);
  f_.UserStopped = false;
  SetLook(Look::Playing);
}

void Playback::Stop() {
  device_->Pause();
  SetLook(Look::Halted);
  f_.InitialPlay = false;
  f_.UserStopped = true;
}

void Playback::Replay() {
  f_.InitialPlay = false;
  device_->Rewind();
  StartPlayback();
}

void Playback::SeekTo(int ms) {
  shownPosition_ = ms;
  SetPolling(false);
  device_->Pause();
  device_->SetPosition(ms);
  device_->Play();
  SetLook(Look::Playing);
  SetPolling(true);
  emit seeked();
}

// ---- The poll, the resume, the end ------------------------------------------

bool Playback::Following() const { return device_->Mode() == platform::mpPlaying; }
bool Playback::BelievedPlaying() const { return look_ != Look::Halted && !f_.FirstLoad; }
bool Playback::StartPending() const { return f_.FirstLoad && f_.VideoPending; }

// Each of the three is woken out of: the device plays only after a Play or
// a resuming Pause, the look changes only through SetLook, and a first video
// waits only after a load, which enables the poll. The mode is asked last:
// a tick while the file plays asks it once.
void Playback::Tick() {
  Poll();
  if (!BelievedPlaying() && !StartPending() && !Following()) poll_->rest();
}

void Playback::Poll() {
  if (Following()) {
    ShowPosition(device_->Position());
  } else if (BelievedPlaying()) {
    // Believed playing, but the device has stopped.
    if (f_.LoopFiles) {
      device_->Play();
      f_.UserStopped = false;
    } else {
      device_->Pause();
      SetLook(Look::Halted);
      f_.UserStopped = true;
    }
  }
  if (StartPending() && startGate_()) {
    emit videoWanted(VideoShow::AtStart);
    StartPlayback();
    f_.FirstLoad = false;
    WaitUntilPlaying(false);
    f_.VideoPending = false;
  }
}

void Playback::WaitUntilPlaying(bool replay) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    if (replay) {
      device_->Play();
      device_->SetNotify(true);
    }
    if (device_->Mode() == platform::mpPlaying || waited.hasExpired(kPlayWait)) return;
    QThread::msleep(kPlayAskInterval);
  }
}

// Acts once per ResumeAfterDialog: off before anything can fail, so a Play
// refused by the device is reported once, not every half second. With no file
// open there is nothing to resume.
void Playback::ResumeNow() {
  SetTimer(resume_, false);
  SetPolling(false);
  if (f_.MediaOpen) {
    WaitUntilPlaying(true);
    SetLook(Look::Playing);
    f_.UserStopped = false;
  }
  SetPolling(true);
}

void Playback::EndReported() {
  if (f_.AutoExit && f_.InitialPlay && !f_.FirstLoad) {
    SetPolling(false);
    SetTimer(resume_, false);
    CloseDevice();
    emit autoExitDue();
    return;
  }
  // A report of a superseded command while the file still plays.
  if (device_->Mode() == platform::mpPlaying && device_->Length() != shownPosition_) return;
  if (!f_.LoopFiles) {
    SetLook(Look::Halted);
  } else if (!f_.UserStopped) {
    device_->Rewind();
    device_->Play();
  }
}

// Set before the box: the end report that follows finds the user's stop, so
// neither it nor the poll restarts a looping file.
void Playback::Fail(const QString& cause) {
  SetLook(Look::Halted);
  f_.UserStopped = true;
  emit failed(cause);
}

// ---- Scanning -----------------------------------------------------------------

void Playback::HoldForScan() {
  f_.UserStopped = true;
  SetPolling(false);
}

// The target goes to the device unbounded; the device keeps it within the media.
void Playback::ScanStep(bool forward) {
  const qint64 p = device_->Position();
  const qint64 step = device_->Length() / kScanSteps;
  device_->SetPosition(forward ? p + step : p - step);
  ShowPosition(device_->Position());
}

void Playback::ResumeAfterScan() {
  device_->Play();
  SetPolling(true);
  SetLook(Look::Playing);
  f_.UserStopped = false;
}

void Playback::HaltAfterScan() {
  SetLook(Look::Halted);
  SetPolling(true);
}

// ---- Save As, Settings, the end of the program ---------------------------------

QString Playback::CloseForSave() {
  SetPolling(false);
  f_.InitialPlay = false;
  const QString source = device_->FileName();
  device_->Stop();
  device_->Close();
  f_.UserStopped = true;
  SetLook(Look::Halted);
  return source;
}

bool Playback::ReopenAfterSave(AfterSave after, const QString& target) {
  try {
    device_->Open();  // still the source's name
    f_.MediaOpen = true;
    if (after == AfterSave::Confirmed) {
      device_->SetFileName(target);
      ShowPosition(0);
      device_->Rewind();
    } else if (after == AfterSave::Cancelled) {
      StartPlayback();
    }
    emit reopened();
    SetPolling(true);
    return true;
  } catch (const platform::EMCIDeviceError& e) {
    f_.MediaOpen = false;
    emit failed(QString::fromUtf8(e.what()));
    SetLook(Look::Halted);
    return false;
  }
}

// With no file open there is nothing to pause.
void Playback::PauseForSettings() {
  f_.InitialPlay = false;
  if (!f_.MediaOpen) return;
  if (device_->Mode() != platform::mpPaused) device_->Pause();
  f_.UserStopped = true;
  SetLook(Look::Halted);
}

void Playback::Finish() {
  SetPolling(false);
  CloseDevice();
}

void Playback::CloseDevice() {
  if (device_->Mode() != platform::mpOpen) return;
  device_->Stop();
  device_->Close();
}

}  // namespace player
