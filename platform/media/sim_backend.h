#pragma once
// A media layer with a clock that the caller advances: exact, instant tests of
// the playback logic. Files are known by name only (`addMedia`); opening an
// unknown name fails like a missing file.
#include <QHash>
#include <QSize>

#include "platform/media/media_player.h"

namespace platform {

class SimBackend : public MediaBackend {
 public:
  struct Media {
    qint64 length = 0;
    QSize naturalSize;  // empty: audio only
    MediaTags tags{};
  };
  void addMedia(const QString& fileName, Media media) { media_.insert(fileName, media); }
  // The name is no longer known: the next open of it fails as for a removed file.
  void removeMedia(const QString& fileName) { media_.remove(fileName); }
  // Moves the clock on; a playing file advances and may reach its end.
  void advance(qint64 ms);
  // A playing file cannot go on (as when the sound output is lost).
  void failPlaying(const QString& cause);

  void open(const QString& fileName) override;
  void close() override;
  bool isOpen() const override { return open_; }
  void play() override;
  void pause() override;
  void stop() override;
  void seek(qint64 ms) override;
  qint64 position() const override { return position_; }
  qint64 length() const override { return current_.length; }
  TMPModes mode() const override { return open_ ? mode_ : mpNotReady; }
  QSize naturalSize() const override { return open_ ? current_.naturalSize : QSize(); }
  void setSurface(VideoSurface*) override {}
  // Every pass ends as without looping: the caller's Rewind + Play start the next.
  void setLooping(bool on) override { looping_ = on; }
  bool looping() const { return looping_; }
  MediaTags tags() const override { return open_ ? current_.tags : MediaTags{}; }
  double volume() const override { return volume_; }
  void setVolume(double volume) override { volume_ = volume; }

 private:
  QHash<QString, Media> media_;
  Media current_;
  bool open_ = false;
  TMPModes mode_ = mpNotReady;
  qint64 position_ = 0;
  bool looping_ = false;
  double volume_ = 1.0;
};

}  // namespace platform
