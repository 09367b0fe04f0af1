#pragma once
// Playback without a window: the one media device, the flags that say what
// playback does and why, the poll that follows and restarts it, the resume
// after a dialog and the end-of-media decisions. The windows show what it
// announces and hand it the user's intents; none of them keeps a record of
// playback of its own.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "platform/media/media_player.h"
#include "player/resting_timer.h"

class QTimer;

namespace player {

// The waits for the device to play, in ms: long enough for any real device to
// start, short enough never to hang the program.
inline constexpr int kPlayWait = 2000;

struct PlaybackFlags {
  bool MediaOpen = false;
  bool InitialPlay = false;
  bool VideoPending = false;
  bool FirstLoad = true;
  bool UserStopped = false;
  bool AutoExit = false;
  bool LoopFiles = false;
};

// What the Play and Stop controls offer: neither (no file), Stop (believed
// playing) or Play (halted).
enum class Look { NoFile, Playing, Halted };

// How a video file's window is wanted: at the first start, once the bar
// shows (the picture goes to the window once it shows), or for a file
// loaded later (the picture goes to the window before it shows).
enum class VideoShow { AtStart, ForLoadedFile };

class Playback : public QObject {
  Q_OBJECT
 public:
  explicit Playback(std::unique_ptr<platform::MediaBackend> backend, QObject* parent = nullptr);

  platform::MediaPlayer& Device() const { return *device_; }
  const PlaybackFlags& Flags() const { return f_; }
  Look CurrentLook() const { return look_; }
  // The poll (every 100 ms) and the one-shot resume after a dialog (500 ms).
  // The poll rests while a tick could do nothing: the device is not
  // playing, the look is halted (or nothing has played yet) and no first
  // video waits to start.
  RestingTimer* PollTimer() const { return poll_; }
  QTimer* ResumeTimer() const { return resume_; }

  // Every tick and device report runs through `guard`: the front reports
  // what it throws, and drops it once the program is ending.
  void SetGuard(std::function<void(const std::function<void()>&)> guard) { guard_ = std::move(guard); }
  // A first video waits until this says the bar shows.
  void SetStartGate(std::function<bool()> gate) { startGate_ = std::move(gate); }

  // Options and flags the windows set.
  void SetLoopFiles(bool on);
  void SetAutoExit(bool on) { f_.AutoExit = on; }
  void SetUserStopped(bool on) { f_.UserStopped = on; }
  void ClearInitialPlay() { f_.InitialPlay = false; }
  void SetPolling(bool on);
  void ResumeAfterDialog();

  // Loading.
  void ShowNoFile() { SetLook(Look::NoFile); }
  // The file named at start-up: played through once, untouched.
  void BeginInitialPlay(const QString& fileName);
  void LoadMedia(const QString& FileName);
  // A file chosen or given while the program runs.
  void OpenFile(const QString& FileName);
  // Ahead of the open dialog or a given file: halted, the poll off.
  void HaltForOpen();

  // The Play, Stop and Replay buttons, and the slider.
  void StartPlayback();
  void Stop();
  void Replay();
  void SeekTo(int ms);

  // The poll's tick, the resume after a dialog, the device's end report and
  // its failure to go on playing.
  void Poll();
  void ResumeNow();
  void EndReported();
  void Fail(const QString& cause);

  // Scanning by the video window's held buttons: held, one step, let go,
  // abandoned where the release cannot come.
  void HoldForScan();
  void ScanStep(bool forward);
  void ResumeAfterScan();
  void HaltAfterScan();

  // Save As: the source closed for the copy, and opened again after it.
  // `target` empty: the dialog was cancelled and playback starts again.
  // False when the device could not open the source again.
  enum class AfterSave { Cancelled, Confirmed, CopyFailed };
  QString CloseForSave();
  bool ReopenAfterSave(AfterSave after, const QString& target);
  // The Settings dialog: paused while it shows.
  void PauseForSettings();
  // The program ends: no more ticks, the file closed.
  void Finish();

 signals:
  void lookChanged(player::Look look);
  void fileChanged(const QString& fileName);
  void positionChanged(int ms);
  void lengthChanged(int ms);
  void seeked();
  void videoWanted(player::VideoShow how);
  void videoUnwanted();
  // The device opened the file again after Save As: the picture is fitted anew.
  void reopened();
  // The device refused: the user is told why.
  void failed(const QString& detail);
  // The file given could not be loaded: the program ends.
  void loadFailed();
  // An untouched initial play-through has ended with automatic exit on.
  void autoExitDue();

 private:
  void Run(void (Playback::*handler)());
  // A tick of the poll: Poll, then a rest when the next tick has nothing to do.
  void Tick();
  // What a tick finds to do: follow the device, notice that it stopped
  // playing, start a first video.
  bool Following() const;
  bool BelievedPlaying() const;
  bool StartPending() const;
  void SetLook(Look look);
  void ShowPosition(qint64 ms);
  void SetTimer(QTimer* timer, bool on);
  // Asks the mode until the device plays, for at most kPlayWait.
  void WaitUntilPlaying(bool replay);
  void CloseDevice();

  platform::MediaPlayer* device_;
  RestingTimer* poll_;
  QTimer* resume_;
  PlaybackFlags f_;
  Look look_ = Look::NoFile;
  // Where the slider shows the file: the end report compares it with the length.
  int shownPosition_ = 0;
  std::function<void(const std::function<void()>&)> guard_ = [](const std::function<void()>& f) { f(); };
  std::function<bool()> startGate_ = [] { return true; };
};

}  // namespace player
