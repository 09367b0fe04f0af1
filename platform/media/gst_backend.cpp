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
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

#include "platform/directories.h"
#include "platform/media/file_check.h"
#include "platform/media/midi_loop.h"
#include "platform/media/video_surface.h"
#include "platform/native_names.h"

namespace platform {
namespace {

// Why a file did not open or stopped playing, on stderr.
Q_LOGGING_CATEGORY(lcMedia, "tunora.media")

// Opening and seeking return when done, but never wait longer than this;
// generous, as a MIDI open loads a soundfont, slow on a busy machine.
constexpr GstClockTime kStateTimeout = 10 * GST_SECOND;
constexpr std::chrono::seconds kErrorWait{1};
// A state change waits on the sound server (connecting, corking, draining);
// a server that does not answer within this bound is given up on.
constexpr std::chrono::seconds kServerWait{3};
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

// Rejects what playbin would fail on slowly, misleadingly or not at all
// (a FIFO blocks its reader).
void checkFile(const QString& fileName) {
  if (fileName.isEmpty()) fail(fileName, "no file name given");
  if (!Exists(fileName)) fail(fileName, "the file does not exist");
  if (IsFolder(fileName)) fail(fileName, "it is a folder, not a file");
  if (!IsRegularFile(fileName)) fail(fileName, "it is not a regular file");
  if (!CanOpenForReading(fileName)) fail(fileName, "the file cannot be read");
  if (FileSize(fileName) == 0) fail(fileName, "the file is empty");
  const int fd = ::open(NativeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
  QFile probe;
  if (fd < 0 || !probe.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    fail(fileName, "the file cannot be read");
  }
  if (const QString fault = StructureFault(probe); !fault.isEmpty()) fail(fileName, "not a media file: " + fault);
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
  if (err && g_error_matches(err, GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND))
    text = "not a media file (" + text + ")";
  else if (err && (g_error_matches(err, GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN) ||
                   g_error_matches(err, GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND)))
    text = "no decoder for its format is installed (" + text + ")";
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

// A decoded picture waiting for the panel: its buffer and layout only. The
// appsink's sample is let go at once, as the sink reuses it for the next one.
struct Frame {
  GstBuffer* buffer = nullptr;
  GstVideoInfo info;
};

// The QImage reads the mapped buffer in place.
void releaseFrame(void* mapped) {
  auto* frame = static_cast<GstVideoFrame*>(mapped);
  gst_video_frame_unmap(frame);  // also drops the frame's reference to the buffer
  delete frame;
}

QImage imageOf(Frame& source) {
  const QImage::Format format =
      GST_VIDEO_INFO_FORMAT(&source.info) == GST_VIDEO_FORMAT_BGRx ? QImage::Format_RGB32 : QImage::Format_RGBX8888;
  auto* mapped = new GstVideoFrame{};
  if (!gst_video_frame_map(mapped, &source.info, source.buffer, GST_MAP_READ)) {
    delete mapped;
    return {};
  }
  return QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(mapped, 0)), GST_VIDEO_INFO_WIDTH(&source.info),
                GST_VIDEO_INFO_HEIGHT(&source.info), GST_VIDEO_FRAME_PLANE_STRIDE(mapped, 0), format, releaseFrame,
                mapped);
}

// Runs state changes on a thread of its own, so that the caller waits for
// each only so long. One given up on keeps its pipeline and its thread: once
// the change returns (when the sound server answers again or goes away), the
// thread takes the pipeline down, releases the caller's reference and ends.
// The thread stays for the next change otherwise: starting one per change
// would cost the loop's restarts their time.
class StateChanger {
 public:
  StateChanger() : shared_(std::make_shared<Shared>()) {
    std::thread([shared = shared_] { serve(*shared); }).detach();
  }
  ~StateChanger() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->quit = true;
    }
    shared_->wake.notify_all();
  }
  StateChanger(const StateChanger&) = delete;
  StateChanger& operator=(const StateChanger&) = delete;

  // False when the bound passed: the pipeline's reference is then the
  // thread's, and this changer takes no more changes.
  bool run(GstElement* pipeline, GstState state, GstStateChangeReturn& result) {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.pipeline = pipeline;
    s.state = state;
    s.pending = true;
    s.wake.notify_all();
    if (!s.finished.wait_for(lock, kServerWait, [&] { return !s.pending; })) {
      s.abandoned = true;
      return false;
    }
    result = s.result;
    return true;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake, finished;
    GstElement* pipeline = nullptr;
    GstState state = GST_STATE_NULL;
    bool pending = false, abandoned = false, quit = false;
    GstStateChangeReturn result = GST_STATE_CHANGE_FAILURE;
  };

  static void serve(Shared& s) {
    std::unique_lock lock(s.mutex);
    for (;;) {
      s.wake.wait(lock, [&] { return s.pending || s.quit; });
      if (!s.pending) return;
      GstElement* pipeline = s.pipeline;
      const GstState state = s.state;
      lock.unlock();
      const GstStateChangeReturn r = gst_element_set_state(pipeline, state);
      lock.lock();
      s.result = r;
      s.pending = false;
      if (s.abandoned) {
        lock.unlock();
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return;
      }
      s.finished.notify_all();
    }
  }

  std::shared_ptr<Shared> shared_;
};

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

 private:
  void buildPipeline(const QString& fileName);
  bool changeState(GstState state, GstStateChangeReturn* result = nullptr);
  void detachPipeline();
  void forgetPipeline();
  void reportSilentServer();
  void preroll(const QString& fileName);
  void waitForState();
  void checkAudioOutput(const QString& fileName);
  void readLength(const QString& fileName);
  void readNaturalSize();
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
  void passBegan();
  void disarmLoop();
  void seekTo(qint64 ms);

  static void onAboutToFinish(GstElement* playbin, gpointer self);
  static GstPadProbeReturn onSinkData(GstPad*, GstPadProbeInfo* info, gpointer self);

  static GstBusSyncReply onBusMessage(GstBus*, GstMessage* msg, gpointer self);
  static void onElementSetup(GstElement*, GstElement* element, gpointer self);
  static GstFlowReturn onNewSample(GstAppSink* sink, gpointer self);
  static GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer self);

  QString audioSink_;
  QString fileName_;     // the file open, or last tried
  bool broken_ = false;  // playing it failed: the next Play opens it again (the pipeline may be gone)
  QObject receiver_;  // queued work dies with it
  std::unique_ptr<StateChanger> stateChanger_ = std::make_unique<StateChanger>();
  GstElement* pipeline_ = nullptr;
  GstElement* audioElement_ = nullptr;  // owned by the pipeline
  GstElement* positionSink_ = nullptr;  // owned by the pipeline
  GstQuery* positionQuery_ = nullptr;   // reused: reading the position allocates nothing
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

  QByteArray soundFont_;
  std::atomic<bool> soundFontMissing_{false};
  mutable std::mutex mutex_;  // guards openError_ and latest_
  QString openError_;
  std::condition_variable errorPosted_;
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
  // The device has no volume control; playbin's software volume element is
  // left out (this GStreamer release also leaks it with every pipeline).
  guint flags = 0;
  g_object_get(pipeline_, "flags", &flags, nullptr);
  g_object_set(pipeline_, "flags", flags & ~kSoftVolumeFlag, nullptr);
  // Both handlers are disconnected by close() (by their data: this).
  g_signal_connect(pipeline_, "element-setup", G_CALLBACK(&GstBackend::onElementSetup), this);
  g_signal_connect(pipeline_, "about-to-finish", G_CALLBACK(&GstBackend::onAboutToFinish), this);

  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, &GstBackend::onBusMessage, this, nullptr);
  gst_object_unref(bus);
}

void GstBackend::preroll(const QString& fileName) {
  GstStateChangeReturn r = GST_STATE_CHANGE_FAILURE;
  if (!changeState(GST_STATE_PAUSED, &r)) fail(fileName, kServerSilent);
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
  gapless_ = naturalSize_.isEmpty();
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
}

// Nothing of the pipeline calls back into the device any more.
void GstBackend::detachPipeline() {
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  g_signal_handlers_disconnect_by_data(pipeline_, this);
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
// Past it the pipeline is left to the state change's thread and the device
// is broken: the next Play opens the file afresh where it stood.
bool GstBackend::changeState(GstState state, GstStateChangeReturn* result) {
  GstStateChangeReturn r = GST_STATE_CHANGE_FAILURE;
  if (stateChanger_->run(pipeline_, state, r)) {
    if (result) *result = r;
    return true;
  }
  qCWarning(lcMedia).noquote() << QStringLiteral("\"%1\": %2; its pipeline is given up")
                                      .arg(ShownName(fileName_), kServerSilent);
  detachPipeline();
  forgetPipeline();  // the reference is the state changer's now
  stateChanger_ = std::make_unique<StateChanger>();  // the old one's thread is the pipeline's now
  overrun_ = rewound_ = false;
  answerTimer_.stop();
  mode_ = mpStopped;
  broken_ = true;
  return false;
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

void GstBackend::seekTo(qint64 ms) {
  seamTimer_.stop();
  seamAt_ = GST_CLOCK_TIME_NONE;
  if (!changeState(GST_STATE_PAUSED)) return reportSilentServer();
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
  ++segment_;  // after the flush: an end-of-stream or a seam posted before it is stale
  seamAt_ = GST_CLOCK_TIME_NONE;
  atEnd_ = false;
  lastPosition_ = ms;
}

qint64 GstBackend::position() const {
  if (!pipeline_) return atEnd_ ? length_ : lastPosition_;  // given up on: where it stood
  if (overrun_) return rewound_ ? 0 : length_;
  if (atEnd_) return length_;
  // The sink counts in the queued pass's terms already; the one before it
  // sounds on until the seam.
  if (seamAt_ != GST_CLOCK_TIME_NONE) {
    const std::optional<GstClockTime> left = mode_ == mpPlaying ? untilSeam() : std::nullopt;
    if (left) lastPosition_ = std::clamp<qint64>(length_ - toMs(*left), lastPosition_, length_);
    return lastPosition_;
  }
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
                               &GstBackend::onSinkData, this, nullptr);
  probePad_ = pad;  // kept until close() removes the probe
}

// The queued pass begins where the one before it ends, in running time
// (seamAt_); the sink holds its data ahead of the sound by its buffer.
void GstBackend::watchSeam() {
  if (seamAt_ != GST_CLOCK_TIME_NONE) seamTimer_.start();
}

// How long until the queued pass is heard; 0 once it is, none without a clock.
std::optional<GstClockTime> GstBackend::untilSeam() const {
  GstClock* clock = gst_element_get_clock(pipeline_);
  if (!clock) return std::nullopt;
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(pipeline_);
  const GstClockTime heard = seamAt_ + gst_pipeline_get_latency(GST_PIPELINE(pipeline_));
  if (now < base) return heard;
  return now - base < heard ? heard - (now - base) : 0;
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
  auto* self = static_cast<GstBackend*>(data);
  if (self->looping_ && self->gapless_) g_object_set(playbin, "uri", self->uri_.constData(), nullptr);
}

GstPadProbeReturn GstBackend::onSinkData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* self = static_cast<GstBackend*>(data);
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

void GstBackend::onElementSetup(GstElement*, GstElement* element, gpointer data) {
  auto* self = static_cast<GstBackend*>(data);
  if (std::strcmp(factoryName(element), "midiparse") == 0) {
    if (GstPad* src = gst_element_get_static_pad(element, "src")) {
      gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, &onMidiQuery, nullptr, nullptr);
      gst_object_unref(src);  // the probe goes with the pad
    }
    LoopMidiParser(element, {[self] { return self->looping_.load(); }, [self] { self->passStarting_ = true; }});
    return;
  }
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
