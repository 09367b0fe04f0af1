// The media device's layer over GStreamer playbin.
//
// Everything here runs on the UI thread except the bus sync handler, the
// element-setup hook, the pad probes and the appsink callbacks, which run on
// GStreamer's threads, reach the device through its link (device_link.h) and
// only queue work to the UI thread. Queued work carries the generation of the
// pipeline it came from and is dropped when that file has been closed or
// replaced meanwhile. What may wait on the sound server (state changes, the
// sound sink's clock) runs on the device's runner, within a bound.
#include "platform/media/gst_backend.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/directories.h"
#include "platform/media/bounded_runner.h"
#include "platform/media/device_link.h"
#include "platform/media/file_check.h"
#include "platform/media/frame_limit.h"
#include "platform/media/gst_lookups.h"
#include "platform/media/gst_stream_facts.h"
#include "platform/media/parser_loop.h"
#include "platform/media/video_frame.h"
#include "platform/media/video_surface.h"
#include "platform/native_names.h"

namespace platform {
namespace {

// Why a file did not open or stopped playing, on stderr.
Q_LOGGING_CATEGORY(lcMedia, "tunora.media")

// The most a seek's wait for the sinks lasts on the runner's thread once
// the UI thread has stopped waiting for it.
constexpr GstClockTime kStateTimeout = 10 * GST_SECOND;
constexpr std::chrono::seconds kErrorWait{1};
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
// How long a pass queued for a looping caller may sound after the end report
// before a caller that did not answer it gets the device halted at the end.
constexpr int kLoopAnswerMs = 100;

constexpr guint kSoftVolumeFlag = 1 << 4;  // playbin's GST_PLAY_FLAG_SOFT_VOLUME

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
  explicit GstBackend(QString audioSink) : audioSink_(std::move(audioSink)) {
    seamTimer_.setTimerType(Qt::PreciseTimer);
    seamTimer_.setInterval(1);
    QObject::connect(&seamTimer_, &QTimer::timeout, &receiver_, [this] { checkSeam(); });
    answerTimer_.setSingleShot(true);
    answerTimer_.setInterval(kLoopAnswerMs);
    QObject::connect(&answerTimer_, &QTimer::timeout, &receiver_, [this] { disarmLoop(); });
  }
  ~GstBackend() override { close(); }

  void open(const QString& fileName) override;
  void close() override;
  bool isOpen() const override { return pipeline_ != nullptr || broken_; }
  void play() override;
  void pause() override;
  void stop() override;
  void seek(qint64 ms) override;
  qint64 position() const override;
  qint64 length() const override { return length_; }
  TMPModes mode() const override { return isOpen() ? mode_ : mpNotReady; }
  QSize naturalSize() const override { return naturalSize_; }
  void setSurface(VideoSurface* surface) override { surface_ = surface; }
  void setLooping(bool on) override;
  bool loopsOn() const;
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
  void detachPipeline();
  void forgetPipeline();
  void reportSilentServer();
  void preroll(const QString& fileName);
  GstStateChangeReturn awaitPreroll();
  void abandonPipeline();
  void checkAudioOutput(const QString& fileName);
  void readLength(const QString& fileName);
  void applyVolume() const;
  void choosePositionSink();
  void queue(std::function<void()> work, bool sameSegment);
  void handleEnd();
  void handleError(const QString& cause);
  void reopen();
  void offerFrame(GstSample* sample);
  void showFrame();
  QString awaitOpenError();
  void watchPasses();
  void watchSeam();
  void checkSeam();
  std::optional<GstClockTime> untilSeam() const;
  qint64 positionBeforeSeam() const;
  void passBegan();
  void disarmLoop();
  void seekTo(qint64 ms);

  static void onAboutToFinish(GstElement* playbin, gpointer self);
  static GstPadProbeReturn onSinkData(GstPad*, GstPadProbeInfo* info, gpointer self);

  static GstBusSyncReply onBusMessage(GstBus*, GstMessage* msg, gpointer self);
  static void onElementSetup(GstElement*, GstElement* element, gpointer self);
  static ParserLoopHooks loopHooks(gpointer link);
  static GstFlowReturn onNewSample(GstAppSink* sink, gpointer self);
  static GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer self);

  QString audioSink_;
  QString fileName_;     // the file open, or last tried
  bool broken_ = false;  // playing it failed: the next Play opens it again (the pipeline may be gone)
  QObject receiver_;  // queued work dies with it
  std::unique_ptr<BoundedRunner> runner_ = std::make_unique<BoundedRunner>();
  using Link = DeviceLink<GstBackend>;
  Link* link_ = nullptr;  // the pipeline's way to the device, cut when it is let go
  GstElement* pipeline_ = nullptr;
  GstElement* audioElement_ = nullptr;  // owned by the pipeline
  GstElement* positionSink_ = nullptr;  // owned by the pipeline
  GstPad* probePad_ = nullptr;          // where onSinkData watches, with probeId_
  gulong probeId_ = 0;
  QPointer<VideoSurface> surface_;

  // Bumped on every open and close, and on every seek (segment_), so that
  // work queued for an earlier file or an earlier stretch of it is dropped.
  std::atomic<quint64> generation_{0};
  std::atomic<quint64> segment_{0};

  TMPModes mode_ = mpNotReady;
  qint64 length_ = 0;
  qint64 startMs_ = 0;  // MPEG program streams do not start their timeline at 0
  mutable qint64 lastPosition_ = 0;
  bool atEnd_ = false;
  QSize naturalSize_;
  MediaTags tags_;
  double volume_ = 1.0;

  QByteArray soundFont_;
  std::atomic<bool> soundFontMissing_{false};
  mutable std::mutex mutex_;  // guards openError_, prerolled_ and latest_
  QString openError_;
  bool prerolled_ = false;  // the pipeline posted that its state change is done
  std::condition_variable errorPosted_;  // ... or that an error came
  Frame latest_;  // newest frame not yet shown
  std::atomic<bool> framePosted_{false};

  // The loop seam. A caller that has stated that it loops (setLooping) gets
  // the next pass queued gaplessly before the end; the end is reported as
  // that pass starts sounding, and the caller's Rewind + Play are absorbed.
  // Any other answer halts the device at the end. A pass that was queued
  // while the caller looped but begins after it stopped looping never
  // reaches the sink (dropping_).
  std::atomic<bool> looping_{false};
  bool overrun_ = false;  // the end is reported while the next pass already sounds
  bool rewound_ = false;  // ... and the caller has rewound: the position is 0
  // Sound only: a file with a picture loops through its end report (its
  // decoders do not hand over to a queued pass reliably).
  std::atomic<bool> gapless_{false};
  std::atomic<bool> dropping_{false};  // streaming thread: the pass now arriving is not played
  QByteArray uri_;
  guint passGroup_ = 0;              // the stream group now reaching the sink (streaming thread)
  std::atomic<bool> passStarting_{false};
  // Running time where the queued pass begins; set as it reaches the sink.
  std::atomic<GstClockTime> seamAt_{GST_CLOCK_TIME_NONE};
  QTimer seamTimer_;
  QTimer answerTimer_;
};

void GstBackend::open(const QString& fileName) {
  close();
  fileName_ = fileName;
  broken_ = false;
  checkFile(fileName);
  soundFont_ = QFile::encodeName(findSoundFont());
  soundFontMissing_ = false;
  {
    std::lock_guard lock(mutex_);
    openError_.clear();
    prerolled_ = false;
  }
  ++generation_;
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
  pipeline_ = GST_ELEMENT(gst_object_ref_sink(playbin));  // ours, not floating
  audioElement_ = audio;
  link_ = Link::create(*this);

  GstCaps* caps = gst_caps_from_string("video/x-raw,format=(string){BGRx,RGBx}");
  g_object_set(video, "caps", caps, "max-buffers", 1, "drop", TRUE, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = &GstBackend::onNewPreroll;
  callbacks.new_sample = &GstBackend::onNewSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(video), &callbacks, link_->share(), &Link::release);

  gchar* uri = gst_filename_to_uri(NativeName(AbsoluteName(fileName)).constData(), nullptr);
  uri_ = uri;
  g_object_set(pipeline_, "uri", uri, "audio-sink", audio, "video-sink", video, nullptr);
  g_free(uri);
  // The device has no volume control; playbin's software volume element is
  // left out (this GStreamer release also leaks it with every pipeline).
  guint flags = 0;
  g_object_get(pipeline_, "flags", &flags, nullptr);
  g_object_set(pipeline_, "flags", flags & ~kSoftVolumeFlag, nullptr);
  // Both handlers are disconnected by detachPipeline() (by their data: the link).
  g_signal_connect_data(pipeline_, "element-setup", G_CALLBACK(&GstBackend::onElementSetup), link_->share(),
                        &Link::releaseClosure, GConnectFlags(0));
  g_signal_connect_data(pipeline_, "about-to-finish", G_CALLBACK(&GstBackend::onAboutToFinish), link_->share(),
                        &Link::releaseClosure, GConnectFlags(0));

  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, &GstBackend::onBusMessage, link_->share(), &Link::release);
  gst_object_unref(bus);
}

void GstBackend::preroll(const QString& fileName) {
  GstStateChangeReturn r = GST_STATE_CHANGE_FAILURE;
  if (!changeState(GST_STATE_PAUSED, &r)) fail(fileName, kServerSilent);
  if (r == GST_STATE_CHANGE_ASYNC) r = awaitPreroll();
  // A missing soundfont shows as a misleading "missing plug-in" error.
  if (soundFontMissing_) fail(fileName, "no General MIDI soundfont found in the sound-font folders");
  if (r == GST_STATE_CHANGE_ASYNC) {
    abandonPipeline();
    fail(fileName, QStringLiteral("it did not become ready within %1 s").arg(kPrerollWait.count()));
  }
  if (r == GST_STATE_CHANGE_FAILURE) fail(fileName, awaitOpenError());
  checkAudioOutput(fileName);
  readLength(fileName);
  naturalSize_ = naturalSizeOf(pipeline_);
  tags_ = tagsOf(pipeline_);
  applyVolume();
  choosePositionSink();
  gapless_ = naturalSize_.isEmpty();
  watchPasses();
  mode_ = mpStopped;
  atEnd_ = false;
  lastPosition_ = 0;
}

// Waits, within its bound, until the pipeline has prerolled or an error
// came (which may never complete the state change); then its state change's
// outcome, read without waiting.
GstStateChangeReturn GstBackend::awaitPreroll() {
  bool failed = false, prerolled = false;
  {
    std::unique_lock lock(mutex_);
    errorPosted_.wait_for(lock, kPrerollWait, [this] { return prerolled_ || !openError_.isEmpty(); });
    failed = !openError_.isEmpty();
    prerolled = prerolled_;
  }
  if (failed) return GST_STATE_CHANGE_FAILURE;
  // Posted as the state change completes: the state follows at once.
  return gst_element_get_state(pipeline_, nullptr, nullptr, prerolled ? GST_SECOND : 0);
}

// A pipeline that did not preroll in time may be held by whatever it waits
// on, and so may its way down: it is taken down on a thread of its own,
// which the device does not wait for.
void GstBackend::abandonPipeline() {
  GstElement* pipeline = pipeline_;
  detachPipeline();
  forgetPipeline();
  std::thread([pipeline] {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }).detach();
}

// autoaudiosink quietly falls back to a fake sink when no sound server or
// device answers: the file would "play" in silence.
void GstBackend::checkAudioOutput(const QString& fileName) {
  gint audioStreams = 0;
  g_object_get(pipeline_, "n-audio", &audioStreams, nullptr);
  if (audioStreams == 0) return;
  const char* used = factoryName(concreteSink(audioElement_));
  if (std::strcmp(factoryName(audioElement_), "autoaudiosink") == 0 &&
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

// The sink that follows the clock: the sound when there is sound, else the picture.
void GstBackend::choosePositionSink() {
  gint audioStreams = 0;
  g_object_get(pipeline_, "n-audio", &audioStreams, nullptr);
  GstElement* video = nullptr;
  g_object_get(pipeline_, "video-sink", &video, nullptr);
  positionSink_ = audioStreams > 0 ? concreteSink(audioElement_) : video;
  if (video) gst_object_unref(video);  // the pipeline keeps its own reference
}

void GstBackend::close() {
  disarmLoop();
  broken_ = false;
  if (!pipeline_) return;
  if (pipeline_ && changeState(GST_STATE_NULL)) {  // joins the streaming threads
    detachPipeline();
    gst_object_unref(pipeline_);
    forgetPipeline();
  }
  mode_ = mpNotReady;
  length_ = startMs_ = lastPosition_ = 0;
  atEnd_ = false;
  naturalSize_ = QSize();
  tags_ = MediaTags{};
}

// The stream's own volume on the sound server, asked off the UI thread:
// the server may not answer.
void GstBackend::applyVolume() const {
  if (!pipeline_ || !audioElement_) return;
  const double volume = volume_;
  ask(audioElement_, [volume](GstElement* sink) { setStreamVolume(sink, volume); });
}

// Nothing of the pipeline calls back into the device any more: callbacks in
// flight are waited for, later ones find the link cut.
void GstBackend::detachPipeline() {
  link_->cut();
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  g_signal_handlers_disconnect_by_data(pipeline_, link_);
  GstElement* video = nullptr;
  g_object_get(pipeline_, "video-sink", &video, nullptr);
  if (video) {
    GstAppSinkCallbacks none{};
    gst_app_sink_set_callbacks(GST_APP_SINK(video), &none, nullptr, nullptr);
    gst_object_unref(video);
  }
  if (probePad_) {
    gst_pad_remove_probe(probePad_, probeId_);
    gst_object_unref(std::exchange(probePad_, nullptr));
  }
  Link::release(std::exchange(link_, nullptr));
}

// The device holds no pipeline; work queued for it is dropped.
void GstBackend::forgetPipeline() {
  pipeline_ = audioElement_ = positionSink_ = nullptr;
  ++generation_;
  {
    std::lock_guard lock(mutex_);
    if (latest_.buffer) gst_buffer_unref(std::exchange(latest_, Frame{}).buffer);
  }
  framePosted_ = false;  // its delivery, if queued, is dropped as stale
  seamTimer_.stop();
  seamAt_ = GST_CLOCK_TIME_NONE;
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
  GstElement* pipeline = pipeline_;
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
  detachPipeline();
  forgetPipeline();  // the reference is the runner's now
  runner_ = std::make_unique<BoundedRunner>();  // the old one's thread is the pipeline's now
  overrun_ = rewound_ = false;
  answerTimer_.stop();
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
    if (!pipeline_) return;
  }
  if (std::exchange(overrun_, false)) {  // the answer to the end report: the next pass goes on
    rewound_ = false;
    answerTimer_.stop();
    mode_ = mpPlaying;
    return;
  }
  mode_ = mpPlaying;
  if (seamAt_ != GST_CLOCK_TIME_NONE) seamTimer_.start();
  // Resumed after the stream already ended while paused: nothing more will
  // come from the pipeline, so the end is reported now.
  if (atEnd_) return queue([this] { handleEnd(); }, true);
  if (!changeState(GST_STATE_PLAYING)) reportSilentServer();
}

// A caller that stops looping as it answers an end report may still play
// the file once more (Rewind + Play): the pass already sounding is halted
// only when no such answer comes within the answer's bound.
void GstBackend::setLooping(bool on) { looping_ = on; }

// Whether a pass that reached its end starts the next: not after an error,
// which the next pass would meet again at once.
bool GstBackend::loopsOn() const {
  std::lock_guard lock(mutex_);
  return looping_ && openError_.isEmpty();
}

void GstBackend::pause() {
  disarmLoop();
  if (!pipeline_) return;
  if (!changeState(GST_STATE_PAUSED)) return reportSilentServer();
  mode_ = mpPaused;
}

void GstBackend::stop() {
  disarmLoop();
  if (!pipeline_) return;
  if (!changeState(GST_STATE_PAUSED)) return reportSilentServer();
  mode_ = mpStopped;
}

// Halts, then moves; returns when the new position has prerolled. The very
// end is not sought (demuxers answer that with end-of-stream, some late): it
// is noted, and the next Play starts again from the beginning.
void GstBackend::seek(qint64 ms) {
  if (overrun_ && ms == 0) {  // the caller's Rewind: the next pass already sounds from its start
    rewound_ = true;
    return;
  }
  disarmLoop();
  if (pipeline_) seekTo(ms);
}

// The pause's preroll, the flushing seek and the preroll at the new place
// all wait on the sinks, on the runner within its bound. A pipeline that
// does not answer in time is given up; the next Play opens the file afresh
// at the place sought.
void GstBackend::seekTo(qint64 ms) {
  seamTimer_.stop();
  seamAt_ = GST_CLOCK_TIME_NONE;
  if (!changeState(GST_STATE_PAUSED)) return reportSilentServer();
  mode_ = mpStopped;
  const bool toEnd = ms >= length_;
  if (!toEnd) lastPosition_ = ms;
  const GstClockTime target = (ms + startMs_) * GST_MSECOND;
  gint audioStreams = 0;
  g_object_get(pipeline_, "n-audio", &audioStreams, nullptr);
  GstElement* sound = audioStreams > 0 ? audioElement_ : nullptr;  // a silent file's sink is not in the pipeline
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
    ++segment_;
    return;
  }
  ++segment_;  // after the flush: an end-of-stream or a seam posted before it is stale
  seamAt_ = GST_CLOCK_TIME_NONE;
  atEnd_ = false;
}

qint64 GstBackend::position() const {
  if (!pipeline_) return atEnd_ ? length_ : lastPosition_;  // given up on: where it stood
  if (overrun_) return rewound_ ? 0 : length_;
  if (atEnd_) return length_;
  if (seamAt_ != GST_CLOCK_TIME_NONE) return positionBeforeSeam();
  if (!positionSink_) return lastPosition_;
  const auto ns = std::make_shared<gint64>(-1);
  const bool answered =
      ask(positionSink_, [ns](GstElement* sink) { gst_element_query_position(sink, GST_FORMAT_TIME, ns.get()); });
  // The queued pass may have reached the sink while it was asked: the answer
  // then counts in that pass's terms, before the seam is heard.
  if (seamAt_ != GST_CLOCK_TIME_NONE) return positionBeforeSeam();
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

// Runs `work` on the UI thread unless the file has been closed or replaced
// meanwhile (or, with `sameSegment`, sought since).
void GstBackend::queue(std::function<void()> work, bool sameSegment) {
  const quint64 generation = generation_, segment = segment_;
  QMetaObject::invokeMethod(
      &receiver_,
      [this, work = std::move(work), generation, segment, sameSegment] {
        if (generation == generation_ && (!sameSegment || segment == segment_)) work();
      },
      Qt::QueuedConnection);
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
  if (pipeline_) changeState(GST_STATE_PAUSED);  // silent or not, it is reopened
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

// Notes each new pass of the file reaching the sound (or picture) sink.
void GstBackend::watchPasses() {
  GstPad* pad = positionSink_ ? gst_element_get_static_pad(positionSink_, "sink") : nullptr;
  if (!pad) return;
  passGroup_ = 0;
  if (GstEvent* start = gst_pad_get_sticky_event(pad, GST_EVENT_STREAM_START, 0)) {
    gst_event_parse_group_id(start, &passGroup_);
    gst_event_unref(start);
  }
  passStarting_ = false;
  dropping_ = false;
  probeId_ = gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER),
                               &GstBackend::onSinkData, link_->share(), &Link::release);
  probePad_ = pad;  // kept until close() removes the probe
}

// The queued pass begins where the one before it ends, in running time
// (seamAt_); the sink holds its data ahead of the sound by its buffer.
void GstBackend::watchSeam() {
  if (seamAt_ != GST_CLOCK_TIME_NONE) seamTimer_.start();
}

// How long until the queued pass is heard; 0 once it is, none without a
// clock or when the clock did not answer in time. The sound sink's clock asks
// the sink, which may ask the sound server.
std::optional<GstClockTime> GstBackend::untilSeam() const {
  const auto now = std::make_shared<GstClockTime>(GST_CLOCK_TIME_NONE);
  const bool answered = ask(pipeline_, [now](GstElement* pipeline) {
    if (GstClock* clock = gst_element_get_clock(pipeline)) {
      *now = gst_clock_get_time(clock);
      gst_object_unref(clock);
    }
  });
  if (!answered || *now == GST_CLOCK_TIME_NONE) return std::nullopt;
  const GstClockTime base = gst_element_get_base_time(pipeline_);
  const GstClockTime heard = seamAt_ + gst_pipeline_get_latency(GST_PIPELINE(pipeline_));
  if (*now < base) return heard;
  return *now - base < heard ? heard - (*now - base) : 0;
}

// Halted before the seam, the watch waits for the next Play.
void GstBackend::checkSeam() {
  if (mode_ != mpPlaying) return seamTimer_.stop();
  if (untilSeam() == GstClockTime(0)) passBegan();
}

// The pass before has been heard to its end. A looping caller hears the next
// one go on and gets the end report meanwhile; any other caller gets the
// device halted at the end, as after the last pass.
void GstBackend::passBegan() {
  seamTimer_.stop();
  seamAt_ = GST_CLOCK_TIME_NONE;
  if (!looping_) return handleEnd();
  overrun_ = true;
  rewound_ = false;
  mode_ = mpStopped;
  answerTimer_.start();
  if (endReached) endReached();
}

// The caller did not answer the end report by looping: a pass already
// sounding stops at once, the device halted as at the end (or at the start,
// when the caller had rewound).
void GstBackend::disarmLoop() {
  answerTimer_.stop();
  if (!std::exchange(overrun_, false)) return;
  if (!changeState(GST_STATE_PAUSED)) return reportSilentServer();
  mode_ = mpStopped;
  atEnd_ = true;
  if (std::exchange(rewound_, false)) seekTo(0);
}

// The failed state change may return before its error message is posted.
QString GstBackend::awaitOpenError() {
  std::unique_lock lock(mutex_);
  errorPosted_.wait_for(lock, kErrorWait, [this] { return !openError_.isEmpty(); });
  return openError_.isEmpty() ? QStringLiteral("it cannot be played") : openError_;
}

GstBusSyncReply GstBackend::onBusMessage(GstBus*, GstMessage* msg, gpointer data) {
  const Link::Attached attached(data);
  GstBackend* self = attached.device();
  switch (self ? GST_MESSAGE_TYPE(msg) : GST_MESSAGE_UNKNOWN) {
    case GST_MESSAGE_EOS:
      self->queue([self] { self->handleEnd(); }, true);
      break;
    case GST_MESSAGE_ASYNC_DONE: {
      {
        std::lock_guard lock(self->mutex_);
        self->prerolled_ = true;
      }
      self->errorPosted_.notify_all();
      break;
    }
    case GST_MESSAGE_ERROR: {
      const QString text = errorText(msg);
      {
        std::lock_guard lock(self->mutex_);
        if (self->openError_.isEmpty()) self->openError_ = text;
      }
      self->errorPosted_.notify_all();
      self->queue([self, text] { self->handleError(text); }, true);
      break;
    }
    default:
      break;
  }
  gst_message_unref(msg);  // a dropped message is the handler's to release
  return GST_BUS_DROP;
}

// Runs when the file has been read to its end: for a looping caller the
// same file follows without a gap.
void GstBackend::onAboutToFinish(GstElement* playbin, gpointer data) {
  const Link::Attached attached(data);
  GstBackend* self = attached.device();
  if (!self) return;
  if (self->loopsOn() && self->gapless_) g_object_set(playbin, "uri", self->uri_.constData(), nullptr);
}

GstPadProbeReturn GstBackend::onSinkData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const Link::Attached attached(data);
  GstBackend* self = attached.device();
  if (!self) return GST_PAD_PROBE_OK;
  if (info->type & GST_PAD_PROBE_TYPE_BUFFER) return self->dropping_ ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_STREAM_START: {
      guint group = 0;
      if (gst_event_parse_group_id(event, &group) && group != self->passGroup_) {
        self->passGroup_ = group;
        self->passStarting_ = true;
        self->dropping_ = !self->looping_;
      }
      break;
    }
    case GST_EVENT_SEGMENT:
      if (self->passStarting_.exchange(false)) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        const GstClockTime begins = segment->base;
        self->seamAt_ = begins;
        self->queue([self] { self->watchSeam(); }, true);
      }
      break;
    case GST_EVENT_FLUSH_STOP:  // sought: the pass is played from there
      self->dropping_ = false;
      self->passStarting_ = false;
      break;
    default:
      break;
  }
  return GST_PAD_PROBE_OK;
}

// The MIDI parser answers every duration query in time, whatever unit was
// asked, which GStreamer asserts on (at every loop seam): such queries are
// left unanswered before they reach it.
GstPadProbeReturn onMidiQuery(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) != GST_QUERY_DURATION) return GST_PAD_PROBE_OK;
  GstFormat format = GST_FORMAT_UNDEFINED;
  gst_query_parse_duration(query, &format, nullptr);
  return format == GST_FORMAT_TIME ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

// What a parser that loops asks the device; the hooks outlive the call that
// makes them, and may outlive the device.
ParserLoopHooks GstBackend::loopHooks(gpointer data) {
  const auto link = Link::held(data);
  return {[link] {
            const Link::Attached attached(link.get());
            return attached && attached.device()->loopsOn();
          },
          [link] {
            const Link::Attached attached(link.get());
            if (attached) attached.device()->passStarting_ = true;
          }};
}

void GstBackend::onElementSetup(GstElement* playbin, GstElement* element, gpointer data) {
  const Link::Attached attached(data);
  GstBackend* self = attached.device();
  if (!self) return;
  if (IsPictureDecoder(element)) return LimitFrameSize(playbin, element);
  const bool midi = std::strcmp(factoryName(element), "midiparse") == 0;
  if (midi || std::strcmp(factoryName(element), "wavparse") == 0) {
    // Both parsers have their source pad by now (the WAV parser's comes with its header).
    if (GstPad* src = gst_element_get_static_pad(element, "src")) {
      if (midi) gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, &onMidiQuery, nullptr, nullptr);
      LoopParser(src, loopHooks(data));
      gst_object_unref(src);  // the probes go with the pad
    }
    return;
  }
  if (std::strcmp(factoryName(element), "fluiddec") != 0) return;
  if (self->soundFont_.isEmpty())
    self->soundFontMissing_ = true;
  else
    g_object_set(element, "soundfont", self->soundFont_.constData(), nullptr);
}

GstFlowReturn GstBackend::onNewSample(GstAppSink* sink, gpointer data) {
  const Link::Attached attached(data);
  if (!attached) return GST_FLOW_OK;
  if (GstSample* sample = gst_app_sink_pull_sample(sink)) attached.device()->offerFrame(sample);
  return GST_FLOW_OK;
}

GstFlowReturn GstBackend::onNewPreroll(GstAppSink* sink, gpointer data) {
  const Link::Attached attached(data);
  if (!attached) return GST_FLOW_OK;
  if (GstSample* sample = gst_app_sink_pull_preroll(sink)) attached.device()->offerFrame(sample);
  return GST_FLOW_OK;
}

// Keeps only the newest frame and queues at most one delivery at a time, so
// a busy UI thread drops frames instead of piling them up.
void GstBackend::offerFrame(GstSample* sample) {
  Frame frame;
  if (gst_video_info_from_caps(&frame.info, gst_sample_get_caps(sample)))
    frame.buffer = gst_buffer_ref(gst_sample_get_buffer(sample));
  gst_sample_unref(sample);
  if (!frame.buffer) return;
  GstBuffer* old = nullptr;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(latest_.buffer, frame.buffer);
    latest_.info = frame.info;
  }
  if (old) gst_buffer_unref(old);
  if (!framePosted_.exchange(true)) queue([this] { showFrame(); }, false);
}

void GstBackend::showFrame() {
  framePosted_ = false;
  Frame frame;
  {
    std::lock_guard lock(mutex_);
    frame = std::exchange(latest_, Frame{});
  }
  if (!frame.buffer) return;
  if (surface_) surface_->setFrame(imageOf(frame));
  gst_buffer_unref(frame.buffer);
}

}  // namespace

std::unique_ptr<MediaBackend> MakeGstBackend(const QString& audioSink) {
  static const bool initialised = gst_init_check(nullptr, nullptr, nullptr);
  if (!initialised) throw EMCIDeviceError("GStreamer cannot be initialised");
  return std::make_unique<GstBackend>(audioSink);
}

}  // namespace platform
