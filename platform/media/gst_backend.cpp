// The media device's layer over GStreamer playbin.
//
// Everything here runs on the UI thread. The open file's pipeline, with all
// that GStreamer's threads reach, is its own object (file_pipeline.h); the
// looping and the answer to each end report are in loop_seam.h. What may wait
// on the sound server (state changes, the sound sink's clock) runs on the
// device's runner, within a bound.
#include "platform/media/gst_backend.h"

#include <gst/gst.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/files/native_names.h"
#include "platform/media/bounded_runner.h"
#include "platform/media/file_check.h"
#include "platform/media/file_pipeline.h"
#include "platform/media/gst_lookups.h"
#include "platform/media/gst_stream_facts.h"
#include "platform/media/loop_seam.h"
#include "platform/media/video_surface.h"

namespace platform {
namespace {

// Why a file did not open or stopped playing, on stderr.
Q_LOGGING_CATEGORY(lcMedia, "tunora.media")

// The most a seek's wait for the sinks lasts on the runner's thread once
// the UI thread has stopped waiting for it.
constexpr GstClockTime kStateTimeout = 10 * GST_SECOND;
// A state change waits on the sound server (connecting, corking, draining);
// a server that does not answer within this bound is given up on. So is a
// seek, which waits for the sinks to preroll at the new position.
constexpr std::chrono::seconds kServerWait{3};
// Opening waits for the first data to reach the sinks: the parsers read the
// file's headers, a MIDI decoder loads its soundfont, a first open loads the
// plug-ins. On a busy machine that takes seconds (5 s were seen to fail MIDI,
// MPEG and MOV files), and a failed open ends the player: the bound is generous.
constexpr std::chrono::seconds kPrerollWait{10};
// The position and the clock are read from the sound sink, which may ask the
// sound server; the UI polls them often, so an unanswered one is not waited
// for long.
constexpr std::chrono::milliseconds kQueryWait{250};
const QString kServerSilent = QStringLiteral("no sound output: the sound server does not answer");
// Some demuxers learn the length only just after preroll.
constexpr int kDurationTries = 50;
constexpr unsigned long kDurationRetryMs = 20;
qint64 toMs(gint64 ns) { return ns / GST_MSECOND; }

[[noreturn]] void fail(const QString& fileName, const QString& why) {
  const QString message = QStringLiteral("Cannot open \"%1\": %2").arg(ShownName(fileName), why);
  qCWarning(lcMedia).noquote() << message;
  throw EMCIDeviceError(message.toStdString());
}

// A sound stream flushed while it is paused (a seek while halted) has the
// sound server's stream time jump ahead by as long as it was paused, and the
// sink then stays silent that long once it plays. The sink starts a stream
// of its own for the new place instead.
void restartSoundStream(GstElement* sink) {
  if (!sink) return;
  gst_element_set_state(sink, GST_STATE_READY);
  gst_element_set_state(sink, GST_STATE_PAUSED);
}

void checkFile(const QString& fileName) {
  if (const QString why = OpenFault(fileName); !why.isEmpty()) fail(fileName, why);
}

class GstBackend final : public MediaBackend {
 public:
  explicit GstBackend(QString audioSink)
      : audioSink_(std::move(audioSink)), loop_([this] { checkSeam(); }, [this] { disarmLoop(); }) {}
  ~GstBackend() override { close(); }

  void open(const QString& fileName) override;
  void close() override;
  bool isOpen() const override { return file_ != nullptr || broken_; }
  void play() override;
  void pause() override;
  void stop() override;
  void seek(qint64 ms) override;
  qint64 position() const override;
  qint64 length() const override { return length_; }
  TMPModes mode() const override { return isOpen() ? mode_ : mpNotReady; }
  QSize naturalSize() const override { return naturalSize_; }
  void setSurface(VideoSurface* surface) override { surface_ = surface; }
  // A caller that stops looping as it answers an end report may still play
  // the file once more (Rewind + Play): the pass already sounding is halted
  // only when no such answer comes within the answer's bound.
  void setLooping(bool on) override { loop_.setLooping(on); }
  MediaTags tags() const override { return tags_; }
  double volume() const override { return volume_; }
  void setVolume(double volume) override {
    volume_ = volume;
    applyVolume();
  }

 private:
  void buildPipeline(const QString& fileName);
  bool changeState(GstState state, GstStateChangeReturn* result = nullptr);
  bool onPipeline(std::function<void(GstElement*)> job, std::chrono::milliseconds bound);
  bool ask(GstElement* element, std::function<void(GstElement*)> query) const;
  void giveUp();
  GstElement* letGoPipeline();
  void reportSilentServer();
  void preroll(const QString& fileName);
  void abandonPipeline();
  void checkAudioOutput(const QString& fileName);
  void readLength(const QString& fileName);
  void applyVolume() const;
  void handleEnd();
  void handleError(const QString& cause);
  void reopen();
  void watchSeam();
  void checkSeam();
  std::optional<GstClockTime> untilSeam() const;
  qint64 positionBeforeSeam() const;
  void passBegan();
  void disarmLoop();
  void seekTo(qint64 ms);

  QString audioSink_;
  QString fileName_;     // the file open, or last tried
  bool broken_ = false;  // playing it failed: the next Play opens it again (the pipeline may be gone)
  std::unique_ptr<BoundedRunner> runner_ = std::make_unique<BoundedRunner>();
  std::unique_ptr<FilePipeline> file_;  // the open file's pipeline; none once given up on
  QPointer<VideoSurface> surface_;
  LoopSeam loop_;

  TMPModes mode_ = mpNotReady;
  qint64 length_ = 0;
  qint64 startMs_ = 0;  // MPEG program streams do not start their timeline at 0
  mutable qint64 lastPosition_ = 0;
  bool atEnd_ = false;
  QSize naturalSize_;
  MediaTags tags_;
  double volume_ = 1.0;
};

void GstBackend::open(const QString& fileName) {
  close();
  fileName_ = fileName;
  broken_ = false;
  checkFile(fileName);
  buildPipeline(fileName);
  try {
    preroll(fileName);
  } catch (...) {
    close();
    throw;
  }
}

void GstBackend::buildPipeline(const QString& fileName) {
  const QString sinkName = !audioSink_.isEmpty()                             ? audioSink_
                           : qEnvironmentVariableIsEmpty("TUNORA_AUDIO_SINK") ? QStringLiteral("autoaudiosink")
                                                                               : qEnvironmentVariable("TUNORA_AUDIO_SINK");
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* audio = gst_element_factory_make(sinkName.toUtf8().constData(), nullptr);
  GstElement* video = gst_element_factory_make("appsink", nullptr);
  if (!playbin || !audio || !video) {
    for (GstElement* e : {playbin, audio, video})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    fail(fileName, "the GStreamer elements playbin, " + sinkName + " or appsink are missing");
  }
  PipelineEvents events{[this] { handleEnd(); }, [this](const QString& cause) { handleError(cause); },
                        [this] { watchSeam(); }};
  file_ = std::make_unique<FilePipeline>(playbin, audio, video, fileName, loop_.looping(), surface_,
                                         std::move(events));
}

void GstBackend::preroll(const QString& fileName) {
  GstStateChangeReturn r = GST_STATE_CHANGE_FAILURE;
  if (!changeState(GST_STATE_PAUSED, &r)) fail(fileName, kServerSilent);
  if (r == GST_STATE_CHANGE_ASYNC) r = file_->awaitPreroll(kPrerollWait);
  // A missing soundfont shows as a misleading "missing plug-in" error.
  if (file_->soundFontMissing()) fail(fileName, "no General MIDI soundfont found in the sound-font folders");
  if (r == GST_STATE_CHANGE_ASYNC) {
    abandonPipeline();
    fail(fileName, QStringLiteral("it did not become ready within %1 s").arg(kPrerollWait.count()));
  }
  if (r == GST_STATE_CHANGE_FAILURE) fail(fileName, file_->awaitOpenError());
  checkAudioOutput(fileName);
  readLength(fileName);
  naturalSize_ = naturalSizeOf(file_->element());
  tags_ = tagsOf(file_->element());
  applyVolume();
  file_->watchPasses(naturalSize_.isEmpty());
  mode_ = mpStopped;
  atEnd_ = false;
  lastPosition_ = 0;
}

// A pipeline that did not preroll in time may be held by whatever it waits
// on, and so may its way down: it is taken down on a thread of its own,
// which the device does not wait for.
void GstBackend::abandonPipeline() {
  std::thread([pipeline = letGoPipeline()] {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }).detach();
}

// autoaudiosink quietly falls back to a fake sink when no sound server or
// device answers: the file would "play" in silence.
void GstBackend::checkAudioOutput(const QString& fileName) {
  gint audioStreams = 0;
  g_object_get(file_->element(), "n-audio", &audioStreams, nullptr);
  if (audioStreams == 0) return;
  GstElement* audio = file_->audioElement();
  const char* used = factoryName(concreteSink(audio));
  if (std::strcmp(factoryName(audio), "autoaudiosink") == 0 &&
      (std::strcmp(used, "fakesink") == 0 || std::strcmp(used, "fakeaudiosink") == 0))
    fail(fileName, "no audio output is available (no sound server or sound card answered)");
}

// The queries reach the sound sink, which may ask the sound server.
void GstBackend::readLength(const QString& fileName) {
  struct Span {
    gint64 duration = -1, start = 0;
  };
  const auto span = std::make_shared<Span>();
  const bool answered = onPipeline(
      [span](GstElement* pipeline) {
        for (int i = 0; i < kDurationTries; ++i) {
          if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &span->duration) && span->duration >= 0) break;
          QThread::msleep(kDurationRetryMs);
        }
        if (!gst_element_query_position(pipeline, GST_FORMAT_TIME, &span->start) || span->start < 0) span->start = 0;
      },
      kServerWait);
  if (!answered) fail(fileName, kServerSilent);
  if (span->duration < 0) fail(fileName, "its length cannot be determined");
  // MPEG program streams start their timeline late (~0.5 s) and report the
  // length from there; positions are counted from that start.
  startMs_ = toMs(span->start);
  length_ = toMs(span->duration);
}

void GstBackend::close() {
  disarmLoop();
  broken_ = false;
  if (!file_) return;
  if (changeState(GST_STATE_NULL)) gst_object_unref(letGoPipeline());  // joined the streaming threads
  mode_ = mpNotReady;
  length_ = startMs_ = lastPosition_ = 0;
  atEnd_ = false;
  naturalSize_ = QSize();
  tags_ = MediaTags{};
}

// The stream's own volume on the sound server, asked off the UI thread:
// the server may not answer.
void GstBackend::applyVolume() const {
  if (!file_ || !file_->audioElement()) return;
  const double volume = volume_;
  ask(file_->audioElement(), [volume](GstElement* sink) { setStreamVolume(sink, volume); });
}

// Nothing of the pipeline reaches the device any more, and work it queued
// is dropped; returns the pipeline's reference, the caller's to take down.
GstElement* GstBackend::letGoPipeline() {
  GstElement* pipeline = file_->letGo();
  file_.reset();
  loop_.stopWatch();
  return pipeline;
}

// Changes the pipeline's state, waiting on the sound server within a bound.
bool GstBackend::changeState(GstState state, GstStateChangeReturn* result) {
  const auto r = std::make_shared<GstStateChangeReturn>(GST_STATE_CHANGE_FAILURE);
  if (!onPipeline([r, state](GstElement* pipeline) { *r = gst_element_set_state(pipeline, state); }, kServerWait))
    return false;
  if (result) *result = *r;
  return true;
}

// Runs `job` on the pipeline on the runner, waiting within `bound`. Past it
// the pipeline is given up: the job keeps it, and once it returns (when the
// sound server answers again or goes away) the runner's thread takes it down
// and releases the device's reference.
bool GstBackend::onPipeline(std::function<void(GstElement*)> job, std::chrono::milliseconds bound) {
  if (runner_->stuck()) runner_ = std::make_unique<BoundedRunner>();  // the old one waits on an unanswered query
  GstElement* pipeline = file_->element();
  const bool done = runner_->run([pipeline, job = std::move(job)] { job(pipeline); }, bound, [pipeline] {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  });
  if (!done) giveUp();
  return done;
}

// Runs `query` on `element` on the runner, waiting only kQueryWait; false
// when it did not answer in time. The query holds its own reference, so it
// may outlive the pipeline's use here; until it returns, no other query is
// asked (they return false at once), and the next state change goes to a
// fresh runner and finds out within its own bound whether the server is gone.
bool GstBackend::ask(GstElement* element, std::function<void(GstElement*)> query) const {
  std::shared_ptr<GstElement> held(GST_ELEMENT(gst_object_ref(element)), [](GstElement* e) { gst_object_unref(e); });
  return runner_->run([held = std::move(held), query = std::move(query)] { query(held.get()); }, kQueryWait);
}

// The device is broken: the next Play opens the file afresh where it stood.
void GstBackend::giveUp() {
  qCWarning(lcMedia).noquote() << QStringLiteral("\"%1\": %2; its pipeline is given up")
                                      .arg(ShownName(fileName_), kServerSilent);
  letGoPipeline();  // the reference is the runner's now
  runner_ = std::make_unique<BoundedRunner>();  // the old one's thread is the pipeline's now
  loop_.forget();
  mode_ = mpStopped;
  broken_ = true;
}

// A command that found the sound server silent: the caller learns why, then
// gets the end report, as after a failure while playing.
void GstBackend::reportSilentServer() {
  if (failedPlaying) failedPlaying(kServerSilent);
  if (endReached) endReached();
}

void GstBackend::play() {
  if (broken_) {
    reopen();
    if (!file_) return;
  }
  if (loop_.takePlay()) {  // the answer to the end report: the next pass goes on
    mode_ = mpPlaying;
    return;
  }
  mode_ = mpPlaying;
  if (file_->seamAhead()) loop_.watch();
  // Resumed after the stream already ended while paused: nothing more will
  // come from the pipeline, so the end is reported now.
  if (atEnd_) return file_->queue([this] { handleEnd(); }, true);
  if (!changeState(GST_STATE_PLAYING)) reportSilentServer();
}

void GstBackend::pause() {
  disarmLoop();
  if (!file_) return;
  if (!changeState(GST_STATE_PAUSED)) return reportSilentServer();
  mode_ = mpPaused;
}

void GstBackend::stop() {
  disarmLoop();
  if (!file_) return;
  if (!changeState(GST_STATE_PAUSED)) return reportSilentServer();
  mode_ = mpStopped;
}

// Halts, then moves; returns when the new position has prerolled. The very
// end is not sought (demuxers answer that with end-of-stream, some late): it
// is noted, and the next Play starts again from the beginning.
void GstBackend::seek(qint64 ms) {
  if (loop_.takeRewind(ms)) return;  // the caller's Rewind: the next pass already sounds from its start
  disarmLoop();
  if (file_) seekTo(ms);
}

// The pause's preroll, the flushing seek and the preroll at the new place
// all wait on the sinks, on the runner within its bound. A pipeline that
// does not answer in time is given up; the next Play opens the file afresh
// at the place sought.
void GstBackend::seekTo(qint64 ms) {
  loop_.stopWatch();
  file_->clearSeam();
  if (!changeState(GST_STATE_PAUSED)) return reportSilentServer();
  mode_ = mpStopped;
  const bool toEnd = ms >= length_;
  if (!toEnd) lastPosition_ = ms;
  const GstClockTime target = (ms + startMs_) * GST_MSECOND;
  gint audioStreams = 0;
  g_object_get(file_->element(), "n-audio", &audioStreams, nullptr);
  GstElement* sound = audioStreams > 0 ? file_->audioElement() : nullptr;  // a silent file's sink is not in the pipeline
  const bool answered = onPipeline(
      [toEnd, target, sound](GstElement* pipeline) {
        gst_element_get_state(pipeline, nullptr, nullptr, kStateTimeout);
        if (toEnd) return;
        restartSoundStream(sound);
        gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), target);
        gst_element_get_state(pipeline, nullptr, nullptr, kStateTimeout);
      },
      kServerWait);
  if (!answered) {
    atEnd_ = toEnd;
    return reportSilentServer();
  }
  if (toEnd) {
    atEnd_ = true;
    file_->nextSegment();
    return;
  }
  file_->nextSegment();  // after the flush: an end-of-stream or a seam posted before it is stale
  file_->clearSeam();
  atEnd_ = false;
}

qint64 GstBackend::position() const {
  if (!file_) return atEnd_ ? length_ : lastPosition_;  // given up on: where it stood
  if (loop_.overrunning()) return loop_.rewound() ? 0 : length_;
  if (atEnd_) return length_;
  if (file_->seamAhead()) return positionBeforeSeam();
  if (!file_->positionSink()) return lastPosition_;
  const auto ns = std::make_shared<gint64>(-1);
  const bool answered =
      ask(file_->positionSink(), [ns](GstElement* sink) { gst_element_query_position(sink, GST_FORMAT_TIME, ns.get()); });
  // The queued pass may have reached the sink while it was asked: the answer
  // then counts in that pass's terms, before the seam is heard.
  if (file_->seamAhead()) return positionBeforeSeam();
  // Unanswered in time: where it stood last.
  if (answered && *ns >= 0) lastPosition_ = std::clamp<qint64>(toMs(*ns) - startMs_, 0, length_);
  return lastPosition_;
}

// The sink counts in the queued pass's terms already; the one before it
// sounds on until the seam.
qint64 GstBackend::positionBeforeSeam() const {
  const std::optional<GstClockTime> left = mode_ == mpPlaying ? untilSeam() : std::nullopt;
  if (left) lastPosition_ = std::clamp<qint64>(length_ - toMs(*left), lastPosition_, length_);
  return lastPosition_;
}

// The end may come while paused (it was already on its way): the position is
// then the end, and the resume reports it.
void GstBackend::handleEnd() {
  atEnd_ = true;
  if (mode_ != mpPlaying) return;
  if (!changeState(GST_STATE_PAUSED)) return reportSilentServer();
  mode_ = mpStopped;
  if (endReached) endReached();
}

// A failure while playing ends the play where it is, for good: the caller
// learns why, then gets the end report. The next Play opens the file afresh.
void GstBackend::handleError(const QString& cause) {
  if (mode_ != mpPlaying) return;
  qCWarning(lcMedia).noquote() << QStringLiteral("Playing \"%1\" failed: %2").arg(ShownName(fileName_), cause);
  disarmLoop();
  if (file_) changeState(GST_STATE_PAUSED);  // silent or not, it is reopened
  mode_ = mpStopped;
  broken_ = true;
  if (failedPlaying) failedPlaying(cause);
  if (endReached) endReached();
}

// After a failure the pipeline is not trusted again (its sound output may
// have gone and come back): the file is opened anew where it stood.
void GstBackend::reopen() {
  const qint64 at = atEnd_ ? length_ : lastPosition_;
  const QString fileName = fileName_;
  try {
    open(fileName);
  } catch (const EMCIDeviceError& e) {
    if (failedPlaying) failedPlaying(QString::fromUtf8(e.what()));
    return;
  }
  if (at > 0) seekTo(at);
}

// The queued pass begins where the one before it ends, in running time
// (FilePipeline::seamAt); the sink holds its data ahead of the sound by its buffer.
void GstBackend::watchSeam() {
  if (file_->seamAhead()) loop_.watch();
}

// How long until the queued pass is heard; 0 once it is, none without a
// clock or when the clock did not answer in time. The sound sink's clock asks
// the sink, which may ask the sound server.
std::optional<GstClockTime> GstBackend::untilSeam() const {
  const auto now = std::make_shared<GstClockTime>(GST_CLOCK_TIME_NONE);
  GstElement* pipeline = file_->element();
  const bool answered = ask(pipeline, [now](GstElement* pipeline) {
    if (GstClock* clock = gst_element_get_clock(pipeline)) {
      *now = gst_clock_get_time(clock);
      gst_object_unref(clock);
    }
  });
  if (!answered || *now == GST_CLOCK_TIME_NONE) return std::nullopt;
  const GstClockTime base = gst_element_get_base_time(pipeline);
  const GstClockTime heard = file_->seamAt() + gst_pipeline_get_latency(GST_PIPELINE(pipeline));
  if (*now < base) return heard;
  return *now - base < heard ? heard - (*now - base) : 0;
}

// Halted before the seam, the watch waits for the next Play.
void GstBackend::checkSeam() {
  if (mode_ != mpPlaying) return loop_.stopWatch();
  if (untilSeam() == GstClockTime(0)) passBegan();
}

// The pass before has been heard to its end. A looping caller hears the next
// one go on and gets the end report meanwhile; any other caller gets the
// device halted at the end, as after the last pass.
void GstBackend::passBegan() {
  loop_.stopWatch();
  file_->clearSeam();
  if (!loop_.looping()) return handleEnd();
  loop_.overrun();
  mode_ = mpStopped;
  if (endReached) endReached();
}

// The caller did not answer the end report by looping: a pass already
// sounding stops at once, the device halted as at the end (or at the start,
// when the caller had rewound).
void GstBackend::disarmLoop() {
  bool rewound = false;
  if (!loop_.disarm(rewound)) return;
  if (!changeState(GST_STATE_PAUSED)) return reportSilentServer();
  mode_ = mpStopped;
  atEnd_ = true;
  if (rewound) seekTo(0);
}

}  // namespace

std::unique_ptr<MediaBackend> MakeGstBackend(const QString& audioSink) {
  static const bool initialised = gst_init_check(nullptr, nullptr, nullptr);
  if (!initialised) throw EMCIDeviceError("GStreamer cannot be initialised");
  return std::make_unique<GstBackend>(audioSink);
}

}  // namespace platform
