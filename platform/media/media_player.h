#pragma once
// The media device: the one object through which the player opens, plays and
// positions a media file. It keeps the operations and guarantees of the
// classic desktop media component the player was designed around:
//  - Play/Pause/Stop/Rewind/seek/Length throw EMCIDeviceError("No MCI device
//    open") when nothing is open; Close, Mode and reading Position never throw.
//  - Every Play (and the Pause that resumes) reports its end through
//    `notified`; `Notify` true makes the next other command (not Play or
//    Rewind) report its completion too. A pending report that a later command
//    supersedes is delivered as well.
//  - `notified` is always delivered queued, after the issuing handler returns.
//  - A caller that answers every end report with Rewind + Play (or Play)
//    says so first (SetLooping): the device may then start the next pass
//    before the end without a gap. The end is reported all the same (mode
//    Stopped, position = length) and the caller's Rewind + Play go on from
//    there. Without the statement no pass is ever started by itself.
// Positions and lengths are milliseconds.
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QWidget>

namespace platform {

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

// Left/Top: offset of the picture in the display; Right/Bottom: its width and height.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// What a file's tags say of it; empty where they say nothing.
struct MediaTags {
  QString title;
  QString artist;
  bool operator==(const MediaTags&) const = default;
};

class EMCIDeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VideoSurface;

// What a concrete media layer provides. All calls come from the UI thread.
class MediaBackend {
 public:
  virtual ~MediaBackend() = default;
  // Opens and prerolls `fileName`; throws EMCIDeviceError on any failure,
  // within a bounded time, leaving nothing open.
  virtual void open(const QString& fileName) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  virtual void play() = 0;   // from the current position
  virtual void pause() = 0;  // keeps the position
  virtual void stop() = 0;   // halts, keeps the position
  virtual void seek(qint64 ms) = 0;  // already clamped to 0..length; returns when done
  virtual qint64 position() const = 0;
  virtual qint64 length() const = 0;
  virtual TMPModes mode() const = 0;
  virtual QSize naturalSize() const = 0;  // empty for a file without video
  // Where decoded frames go; null while no display is set.
  virtual void setSurface(VideoSurface* surface) = 0;
  // The caller answers every end report by playing the file again from its start.
  virtual void setLooping(bool on) = 0;
  // The open file's title and artist tags; empty while nothing is open.
  virtual MediaTags tags() const = 0;
  // The loudness of the device's own sound stream, 0 (silent) to 1 (as
  // recorded), on the scale desktop volume sliders use. It holds for every
  // file opened later too.
  virtual double volume() const = 0;
  virtual void setVolume(double volume) = 0;

  // Set by MediaPlayer; the backend calls it on the UI thread when playback
  // has run to the end of the media (mode then Stopped, position == length).
  std::function<void()> endReached;
  // Set by MediaPlayer; called on the UI thread, with the cause, when a
  // playing file cannot go on (the sound output is lost, a stream breaks).
  // The play then ends where it is (mode Stopped) and endReached follows.
  std::function<void(const QString& cause)> failedPlaying;
};

class MediaPlayer : public QObject {
  Q_OBJECT
 public:
  explicit MediaPlayer(std::unique_ptr<MediaBackend> backend, QObject* parent = nullptr);
  ~MediaPlayer() override;

  QString FileName() const { return fileName_; }
  void SetFileName(const QString& name) { fileName_ = name; }

  void Open();
  void Close();
  void Play();
  void Pause();
  void Stop();
  void Rewind();

  qint64 Position() const;
  void SetPosition(qint64 ms);
  qint64 Length() const;
  TMPModes Mode() const;
  // Whether the open file has a picture to show (false while nothing is open).
  bool HasVideo() const;
  MediaTags Tags() const { return backend_->tags(); }
  // The sound stream's loudness, 0 to 1; a value outside is clamped.
  double Volume() const { return backend_->volume(); }
  void SetVolume(double volume);

  bool Notify() const { return notify_; }
  void SetNotify(bool on) { notify_ = on; }

  // The caller loops: it answers every end report with Rewind + Play.
  bool Looping() const { return looping_; }
  void SetLooping(bool on);

  QWidget* Display() const { return display_; }
  void SetDisplay(QWidget* panel);
  TRect DisplayRect() const;
  void SetDisplayRect(const TRect& rect);

  MediaBackend& backend() { return *backend_; }

 signals:
  void notified();
  // At once, from a Play or a Pause that resumed: the device may play from
  // now on. Nothing else makes it play.
  void started();
  // Queued, just before the notification of the play it ended: a playing file
  // could not go on. Nothing restarts by itself; a later Play tries again.
  void failed(const QString& cause);

 private:
  void closeFile();
  void requireOpen() const;
  void supersedePending();
  void completeCommand();
  void postNotify();
  void onEndReached();
  void placeSurface();

  std::unique_ptr<MediaBackend> backend_;
  QString fileName_;
  bool notify_ = false;
  bool looping_ = false;
  bool pending_ = false;  // a Play whose end has not been reported yet
  QPointer<QWidget> display_;
  QPointer<VideoSurface> surface_;
  TRect rect_;
};

}  // namespace platform
