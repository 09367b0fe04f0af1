// The media device's layer over GStreamer playbin.
//
// Everything here runs on the UI thread except the bus sync handler, the
// element-setup hook and the appsink callbacks, which run on GStreamer's
// threads and only queue work to the UI thread. Queued work carries the
// generation of the pipeline it came from and is dropped when that file has
// been closed or replaced meanwhile.
#include "platform/media/gst_backend.h"

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

#include "platform/directories.h"
#include "platform/media/video_surface.h"
#include "platform/native_names.h"

namespace platform {
namespace {

// Opening and seeking return when done, but never wait longer than this;
// generous, as a MIDI open loads a soundfont, slow on a busy machine.
constexpr GstClockTime kStateTimeout = 10 * GST_SECOND;
constexpr std::chrono::seconds kErrorWait{1};
// Some demuxers learn the length only just after preroll.
constexpr int kDurationTries = 50;
constexpr unsigned long kDurationRetryMs = 20;
// How long a pass queued for a looping caller may sound after the end report
// before a caller that no longer loops gets the device halted at the end.
constexpr int kLoopAnswerMs = 100;

qint64 toMs(gint64 ns) { return ns / GST_MSECOND; }

[[noreturn]] void fail(const QString& fileName, const QString& why) {
  throw EMCIDeviceError(QStringLiteral("Cannot open \"%1\": %2").arg(ShownName(fileName), why).toStdString());
}

// Rejects what playbin would fail on slowly, misleadingly or not at all
// (a FIFO blocks its reader).
void checkFile(const QString& fileName) {
  if (fileName.isEmpty()) fail(fileName, "no file name given");
  if (!Exists(fileName)) fail(fileName, "the file does not exist");
  if (IsFolder(fileName)) fail(fileName, "it is a folder, not a file");
  if (!IsRegularFile(fileName)) fail(fileName, "it is not a regular file");
  if (!CanOpenForReading(fileName)) fail(fileName, "the file cannot be read");
  if (FileSize(fileName) == 0) fail(fileName, "the file is empty");
}

// A General MIDI soundfont from the standard sound-font folders (sounds/sf2
// and soundfonts) under the XDG data folders; the distribution's default
// choice first.
QString findSoundFont() {
  QString home = qEnvironmentVariable("XDG_DATA_HOME");
  if (home.isEmpty()) home = QDir::homePath() + "/.local/share";
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = "/usr/local/share:/usr/share";
  const QStringList roots = QStringList{home} + dirs.split(':', Qt::SkipEmptyParts);
  for (const QString& root : roots) {
    for (const char* sub : {"sounds/sf2", "soundfonts"}) {
      const QDir dir(root + '/' + sub);
      if (QFileInfo(dir.filePath("default-GM.sf2")).isReadable()) return dir.filePath("default-GM.sf2");
      const QStringList fonts = dir.entryList({"*.sf2", "*.SF2"}, QDir::Files | QDir::Readable, QDir::Name);
      if (!fonts.isEmpty()) return dir.filePath(fonts.first());
    }
  }
  return {};
}

QString errorText(GstMessage* msg) {
  GError* err = nullptr;
  gst_message_parse_error(msg, &err, nullptr);
  QString text = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown error");
  if (err && (g_error_matches(err, GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN) ||
              g_error_matches(err, GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND) ||
              g_error_matches(err, GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND)))
    text = "format not supported (" + text + ")";
  if (err) g_error_free(err);
  return text;
}

// The element that really renders: inside a wrapper bin such as
// autoaudiosink, its first base sink.
GstElement* concreteSink(GstElement* sink) {
  while (sink && GST_IS_BIN(sink) && !GST_IS_BASE_SINK(sink)) {
    GList* children = GST_BIN_CHILDREN(GST_BIN(sink));
    sink = children ? GST_ELEMENT(children->data) : nullptr;
  }
  return sink;
}

const char* factoryName(GstElement* element) {
  GstElementFactory* factory = element ? gst_element_get_factory(element) : nullptr;
  return factory ? GST_OBJECT_NAME(factory) : "";
}

// A frame handed to the panel; the QImage reads the mapped buffer in place.
struct MappedFrame {
  GstSample* sample;
  GstVideoFrame frame;
};

void releaseFrame(void* info) {
  auto* mapped = static_cast<MappedFrame*>(info);
  gst_video_frame_unmap(&mapped->frame);
  gst_sample_unref(mapped->sample);
  delete mapped;
}

QImage imageOf(GstSample* sample) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return {};
  const QImage::Format format =
      GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGRx ? QImage::Format_RGB32 : QImage::Format_RGBX8888;
  auto* mapped = new MappedFrame{gst_sample_ref(sample), {}};
  if (!gst_video_frame_map(&mapped->frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
    gst_sample_unref(mapped->sample);
    delete mapped;
    return {};
  }
  return QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)), GST_VIDEO_INFO_WIDTH(&info),
                GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), format, releaseFrame,
                mapped);
}

class GstBackend final : public MediaBackend {
 public:
  explicit GstBackend(QString audioSink) : audioSink_(std::move(audioSink)) {
    positionQuery_ = gst_query_new_position(GST_FORMAT_TIME);
    seamTimer_.setTimerType(Qt::PreciseTimer);
    seamTimer_.setInterval(1);
    QObject::connect(&seamTimer_, &QTimer::timeout, &receiver_, [this] { checkSeam(); });
    answerTimer_.setSingleShot(true);
    answerTimer_.setInterval(kLoopAnswerMs);
    QObject::connect(&answerTimer_, &QTimer::timeout, &receiver_, [this] { disarmLoop(); });
  }
  ~GstBackend() override {
    close();
    gst_query_unref(positionQuery_);
  }

  void open(const QString& fileName) override;
  void close() override;
  bool isOpen() const override { return pipeline_ != nullptr; }
  void play() override;
  void pause() override;
  void stop() override;
  void seek(qint64 ms) override;
  qint64 position() const override;
  qint64 length() const override { return length_; }
  TMPModes mode() const override { return pipeline_ ? mode_ : mpNotReady; }
  QSize naturalSize() const override { return naturalSize_; }
  void setSurface(VideoSurface* surface) override { surface_ = surface; }

 private:
  void buildPipeline(const QString& fileName);
  void preroll(const QString& fileName);
  void waitForState();
  void checkAudioOutput(const QString& fileName);
  void readLength(const QString& fileName);
  void readNaturalSize();
  void choosePositionSink();
  void queue(std::function<void()> work, bool sameSegment);
  void handleEnd();
  void handleError();
  void offerFrame(GstSample* sample);
  void showFrame();
  QString awaitOpenError();
  void watchPasses();
  void watchSeam(GstClockTime runningTime);
  void checkSeam();
  void passBegan();
  void disarmLoop();
  void seekTo(qint64 ms);

  static void onAboutToFinish(GstElement* playbin, gpointer self);
  static GstPadProbeReturn onSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer self);

  static GstBusSyncReply onBusMessage(GstBus*, GstMessage* msg, gpointer self);
  static void onElementSetup(GstElement*, GstElement* element, gpointer self);
  static GstFlowReturn onNewSample(GstAppSink* sink, gpointer self);
  static GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer self);

  QString audioSink_;
  QObject receiver_;  // queued work dies with it
  GstElement* pipeline_ = nullptr;
  GstElement* audioElement_ = nullptr;  // owned by the pipeline
  GstElement* positionSink_ = nullptr;  // owned by the pipeline
  GstQuery* positionQuery_ = nullptr;   // reused: reading the position allocates nothing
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

  QByteArray soundFont_;
  std::atomic<bool> soundFontMissing_{false};
  mutable std::mutex mutex_;  // guards openError_ and latest_
  QString openError_;
  std::condition_variable errorPosted_;
  GstSample* latest_ = nullptr;  // newest frame not yet shown
  std::atomic<bool> framePosted_{false};

  // The loop seam. A caller that answers an end report with Rewind and Play
  // loops the file; from then on the next pass is queued gaplessly before
  // the end (armed_), the end is reported as it starts sounding, and the
  // caller's Rewind + Play are absorbed. Any other command disarms.
  enum class Cue { None, Ended, Rewound };  // the caller's steps since the last end report
  Cue cue_ = Cue::None;
  std::atomic<bool> armed_{false};
  bool overrun_ = false;  // the end is reported while the next pass already sounds
  QByteArray uri_;
  guint passGroup_ = 0;              // the stream group now reaching the sink (streaming thread)
  std::atomic<bool> passStarting_{false};
  GstClockTime seamAt_ = GST_CLOCK_TIME_NONE;  // running time where the queued pass begins
  QTimer seamTimer_;
  QTimer answerTimer_;
};

void GstBackend::open(const QString& fileName) {
  checkFile(fileName);
  soundFont_ = QFile::encodeName(findSoundFont());
  soundFontMissing_ = false;
  {
    std::lock_guard lock(mutex_);
    openError_.clear();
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
  pipeline_ = gst_element_factory_make("playbin", nullptr);
  GstElement* audio = gst_element_factory_make(sinkName.toUtf8().constData(), nullptr);
  GstElement* video = gst_element_factory_make("appsink", nullptr);
  if (!pipeline_ || !audio || !video) {
    for (GstElement* e : {pipeline_, audio, video})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    pipeline_ = nullptr;
    fail(fileName, "the GStreamer elements playbin, " + sinkName + " or appsink are missing");
  }
  audioElement_ = audio;

  GstCaps* caps = gst_caps_from_string("video/x-raw,format=(string){BGRx,RGBx}");
  g_object_set(video, "caps", caps, "max-buffers", 1, "drop", TRUE, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = &GstBackend::onNewPreroll;
  callbacks.new_sample = &GstBackend::onNewSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(video), &callbacks, this, nullptr);

  gchar* uri = gst_filename_to_uri(NativeName(AbsoluteName(fileName)).constData(), nullptr);
  uri_ = uri;
  g_object_set(pipeline_, "uri", uri, "audio-sink", audio, "video-sink", video, nullptr);
  g_free(uri);
  g_signal_connect(pipeline_, "element-setup", G_CALLBACK(&GstBackend::onElementSetup), this);
  g_signal_connect(pipeline_, "about-to-finish", G_CALLBACK(&GstBackend::onAboutToFinish), this);

  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, &GstBackend::onBusMessage, this, nullptr);
  gst_object_unref(bus);
}

void GstBackend::preroll(const QString& fileName) {
  GstStateChangeReturn r = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  if (r != GST_STATE_CHANGE_FAILURE) r = gst_element_get_state(pipeline_, nullptr, nullptr, kStateTimeout);
  // A missing soundfont shows as a misleading "missing plug-in" error.
  if (soundFontMissing_) fail(fileName, "no General MIDI soundfont found in the sound-font folders");
  if (r == GST_STATE_CHANGE_ASYNC)
    fail(fileName, QStringLiteral("it did not become ready within %1 s").arg(kStateTimeout / GST_SECOND));
  if (r == GST_STATE_CHANGE_FAILURE) fail(fileName, awaitOpenError());
  checkAudioOutput(fileName);
  readLength(fileName);
  readNaturalSize();
  choosePositionSink();
  watchPasses();
  mode_ = mpStopped;
  atEnd_ = false;
  lastPosition_ = 0;
}

// Waits, bounded, for the pending state change (the preroll after a pause or a flushing seek).
void GstBackend::waitForState() { gst_element_get_state(pipeline_, nullptr, nullptr, kStateTimeout); }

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

void GstBackend::readLength(const QString& fileName) {
  gint64 duration = -1;
  for (int i = 0; i < kDurationTries; ++i) {
    if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) && duration >= 0) break;
    QThread::msleep(kDurationRetryMs);
  }
  if (duration < 0) fail(fileName, "its length cannot be determined");
  gint64 start = 0;
  if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &start) || start < 0) start = 0;
  // MPEG program streams start their timeline late (~0.5 s) and report the
  // length from there; positions are counted from that start.
  startMs_ = toMs(start);
  length_ = toMs(duration);
}

// The video's own size from the decoded stream, pixel aspect ratio applied.
void GstBackend::readNaturalSize() {
  naturalSize_ = QSize();
  GstPad* pad = nullptr;
  g_signal_emit_by_name(pipeline_, "get-video-pad", 0, &pad);
  if (!pad) return;
  if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
    GstVideoInfo info;
    if (gst_video_info_from_caps(&info, caps)) {
      int width = GST_VIDEO_INFO_WIDTH(&info);
      const int parN = GST_VIDEO_INFO_PAR_N(&info), parD = GST_VIDEO_INFO_PAR_D(&info);
      if (parN > 0 && parD > 0) width = static_cast<int>(gint64(width) * parN / parD);
      naturalSize_ = QSize(width, GST_VIDEO_INFO_HEIGHT(&info));
    }
    gst_caps_unref(caps);
  }
  gst_object_unref(pad);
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
  if (!pipeline_) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);  // joins the streaming threads
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(pipeline_);
  pipeline_ = audioElement_ = positionSink_ = nullptr;
  ++generation_;
  {
    std::lock_guard lock(mutex_);
    if (latest_) gst_sample_unref(std::exchange(latest_, nullptr));
  }
  framePosted_ = false;  // its delivery, if queued, is dropped as stale
  mode_ = mpNotReady;
  length_ = startMs_ = lastPosition_ = 0;
  atEnd_ = false;
  naturalSize_ = QSize();
  seamTimer_.stop();
  seamAt_ = GST_CLOCK_TIME_NONE;
}

void GstBackend::play() {
  if (cue_ == Cue::Rewound) {
    cue_ = Cue::None;
    if (std::exchange(overrun_, false)) {  // the next pass already sounds: it goes on
      answerTimer_.stop();
      mode_ = mpPlaying;
      return;
    }
  } else {
    disarmLoop();
  }
  mode_ = mpPlaying;
  if (seamAt_ != GST_CLOCK_TIME_NONE) seamTimer_.start();
  // Resumed after the stream already ended while paused: nothing more will
  // come from the pipeline, so the end is reported now.
  if (atEnd_) return queue([this] { handleEnd(); }, true);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void GstBackend::pause() {
  disarmLoop();
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  mode_ = mpPaused;
}

void GstBackend::stop() {
  disarmLoop();
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  mode_ = mpStopped;
}

// Halts, then moves; returns when the new position has prerolled. The very
// end is not sought (demuxers answer that with end-of-stream, some late): it
// is noted, and the next Play starts again from the beginning.
void GstBackend::seek(qint64 ms) {
  if (ms == 0 && cue_ == Cue::Ended) {
    // A Rewind right after the end report: the caller loops this file. Armed
    // before the move, as the drain that queues the next pass may come
    // during its preroll.
    cue_ = Cue::Rewound;
    armed_ = true;
    if (overrun_) return;  // the next pass already sounds from its start
  } else {
    disarmLoop();
  }
  seekTo(ms);
}

void GstBackend::seekTo(qint64 ms) {
  seamTimer_.stop();
  seamAt_ = GST_CLOCK_TIME_NONE;
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  waitForState();
  mode_ = mpStopped;
  if (ms >= length_) {
    atEnd_ = true;
    ++segment_;
    return;
  }
  gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          (ms + startMs_) * GST_MSECOND);
  waitForState();
  ++segment_;  // after the flush: an end-of-stream posted before it is stale
  atEnd_ = false;
  lastPosition_ = ms;
}

qint64 GstBackend::position() const {
  if (!pipeline_) return 0;
  if (overrun_) return cue_ == Cue::Rewound ? 0 : length_;
  if (atEnd_) return length_;
  gint64 ns = -1;
  if (positionSink_ && gst_element_query(positionSink_, positionQuery_)) gst_query_parse_position(positionQuery_, nullptr, &ns);
  if (ns >= 0) lastPosition_ = std::clamp<qint64>(toMs(ns) - startMs_, 0, length_);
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
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  mode_ = mpStopped;
  cue_ = Cue::Ended;
  if (endReached) endReached();
}

// A failure while playing ends the play where it is, and reports it.
void GstBackend::handleError() {
  if (mode_ != mpPlaying) return;
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  mode_ = mpStopped;
  if (endReached) endReached();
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
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &GstBackend::onSinkEvent, this, nullptr);
  gst_object_unref(pad);
}

// The queued pass begins where the one before it ends, in running time; the
// sink holds its data ahead of the sound by its buffer.
void GstBackend::watchSeam(GstClockTime runningTime) {
  seamAt_ = runningTime;
  seamTimer_.start();
}

// Halted before the seam, the watch waits for the next Play.
void GstBackend::checkSeam() {
  if (mode_ != mpPlaying) return seamTimer_.stop();
  GstClock* clock = gst_element_get_clock(pipeline_);
  if (!clock) return;
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(pipeline_);
  if (now < base || now - base < seamAt_ + gst_pipeline_get_latency(GST_PIPELINE(pipeline_))) return;
  passBegan();
}

// The pass before has been heard to its end. A looping caller hears the next
// one go on and gets the end report meanwhile; any other caller gets the
// device halted at the end, as after the last pass.
void GstBackend::passBegan() {
  seamTimer_.stop();
  seamAt_ = GST_CLOCK_TIME_NONE;
  if (!armed_) return handleEnd();
  overrun_ = true;
  mode_ = mpStopped;
  cue_ = Cue::Ended;
  answerTimer_.start();
  if (endReached) endReached();
}

// The caller did something other than loop: no further pass is queued, and
// one already sounding stops at once, the device halted as at the end (or
// at the start, when the caller had rewound).
void GstBackend::disarmLoop() {
  armed_ = false;
  answerTimer_.stop();
  const bool rewound = cue_ == Cue::Rewound;
  cue_ = Cue::None;
  if (!std::exchange(overrun_, false)) return;
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  mode_ = mpStopped;
  atEnd_ = true;
  if (rewound) seekTo(0);
}

// The failed state change may return before its error message is posted.
QString GstBackend::awaitOpenError() {
  std::unique_lock lock(mutex_);
  errorPosted_.wait_for(lock, kErrorWait, [this] { return !openError_.isEmpty(); });
  return openError_.isEmpty() ? QStringLiteral("it cannot be played") : openError_;
}

GstBusSyncReply GstBackend::onBusMessage(GstBus*, GstMessage* msg, gpointer data) {
  auto* self = static_cast<GstBackend*>(data);
  switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_EOS:
      self->queue([self] { self->handleEnd(); }, true);
      break;
    case GST_MESSAGE_ERROR: {
      const QString text = errorText(msg);
      {
        std::lock_guard lock(self->mutex_);
        if (self->openError_.isEmpty()) self->openError_ = text;
      }
      self->errorPosted_.notify_all();
      self->queue([self] { self->handleError(); }, true);
      break;
    }
    default:
      break;
  }
  return GST_BUS_DROP;
}

// Runs when the file has been read to its end: for a looping caller the
// same file follows without a gap.
void GstBackend::onAboutToFinish(GstElement* playbin, gpointer data) {
  auto* self = static_cast<GstBackend*>(data);
  if (self->armed_) g_object_set(playbin, "uri", self->uri_.constData(), nullptr);
}

GstPadProbeReturn GstBackend::onSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* self = static_cast<GstBackend*>(data);
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
    guint group = 0;
    if (gst_event_parse_group_id(event, &group) && group != self->passGroup_) {
      self->passGroup_ = group;
      self->passStarting_ = true;
    }
  } else if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT && self->passStarting_.exchange(false)) {
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const GstClockTime begins = segment->base;
    self->queue([self, begins] { self->watchSeam(begins); }, true);
  }
  return GST_PAD_PROBE_OK;
}

void GstBackend::onElementSetup(GstElement*, GstElement* element, gpointer data) {
  auto* self = static_cast<GstBackend*>(data);
  if (std::strcmp(factoryName(element), "fluiddec") != 0) return;
  if (self->soundFont_.isEmpty())
    self->soundFontMissing_ = true;
  else
    g_object_set(element, "soundfont", self->soundFont_.constData(), nullptr);
}

GstFlowReturn GstBackend::onNewSample(GstAppSink* sink, gpointer self) {
  if (GstSample* sample = gst_app_sink_pull_sample(sink)) static_cast<GstBackend*>(self)->offerFrame(sample);
  return GST_FLOW_OK;
}

GstFlowReturn GstBackend::onNewPreroll(GstAppSink* sink, gpointer self) {
  if (GstSample* sample = gst_app_sink_pull_preroll(sink)) static_cast<GstBackend*>(self)->offerFrame(sample);
  return GST_FLOW_OK;
}

// Keeps only the newest frame and queues at most one delivery at a time, so
// a busy UI thread drops frames instead of piling them up.
void GstBackend::offerFrame(GstSample* sample) {
  GstSample* old = nullptr;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(latest_, sample);
  }
  if (old) gst_sample_unref(old);
  if (!framePosted_.exchange(true)) queue([this] { showFrame(); }, false);
}

void GstBackend::showFrame() {
  framePosted_ = false;
  GstSample* sample = nullptr;
  {
    std::lock_guard lock(mutex_);
    sample = std::exchange(latest_, nullptr);
  }
  if (!sample) return;
  if (surface_) surface_->setFrame(imageOf(sample));
  gst_sample_unref(sample);
}

}  // namespace

std::unique_ptr<MediaBackend> MakeGstBackend(const QString& audioSink) {
  static const bool initialised = gst_init_check(nullptr, nullptr, nullptr);
  if (!initialised) throw EMCIDeviceError("GStreamer cannot be initialised");
  return std::make_unique<GstBackend>(audioSink);
}

}  // namespace platform
