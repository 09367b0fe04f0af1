#include "platform/media/file_pipeline.h"

#include <QFile>
#include <QMetaObject>
#include <cstring>
#include <utility>

#include "platform/files/directories.h"
#include "platform/files/native_names.h"
#include "platform/media/frame_limit.h"
#include "platform/media/gst_lookups.h"

namespace platform {
namespace {

constexpr std::chrono::seconds kErrorWait{1};
constexpr guint kSoftVolumeFlag = 1 << 4;  // playbin's GST_PLAY_FLAG_SOFT_VOLUME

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

}  // namespace

FilePipeline::FilePipeline(GstElement* playbin, GstElement* audioSink, GstElement* videoSink,
                           const QString& fileName, const std::atomic<bool>& looping,
                           const QPointer<VideoSurface>& surface, PipelineEvents events)
    : looping_(looping),
      events_(std::move(events)),
      frames_(surface),
      link_(Link::create(*this)),
      playbin_(GST_ELEMENT(gst_object_ref_sink(playbin))),  // ours, not floating
      audioElement_(audioSink),
      soundFont_(QFile::encodeName(findSoundFont())) {
  setUpVideoSink(videoSink);
  gchar* uri = gst_filename_to_uri(NativeName(AbsoluteName(fileName)).constData(), nullptr);
  uri_ = uri;
  g_object_set(playbin_, "uri", uri, "audio-sink", audioSink, "video-sink", videoSink, nullptr);
  g_free(uri);
  // The device has no volume control; playbin's software volume element is
  // left out (this GStreamer release also leaks it with every pipeline).
  guint flags = 0;
  g_object_get(playbin_, "flags", &flags, nullptr);
  g_object_set(playbin_, "flags", flags & ~kSoftVolumeFlag, nullptr);
  connectHandlers();
}

// Pictures in the two layouts the surface shows, only the newest kept.
void FilePipeline::setUpVideoSink(GstElement* sink) {
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=(string){BGRx,RGBx}");
  g_object_set(sink, "caps", caps, "max-buffers", 1, "drop", TRUE, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = &FilePipeline::onNewPreroll;
  callbacks.new_sample = &FilePipeline::onNewSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, link_->share(), &Link::release);
}

// Each holds the link; letGo() removes them (the signal handlers by their
// data: the link).
void FilePipeline::connectHandlers() {
  g_signal_connect_data(playbin_, "element-setup", G_CALLBACK(&FilePipeline::onElementSetup), link_->share(),
                        &Link::releaseClosure, GConnectFlags(0));
  g_signal_connect_data(playbin_, "about-to-finish", G_CALLBACK(&FilePipeline::onAboutToFinish), link_->share(),
                        &Link::releaseClosure, GConnectFlags(0));
  GstBus* bus = gst_element_get_bus(playbin_);
  gst_bus_set_sync_handler(bus, &FilePipeline::onBusMessage, link_->share(), &Link::release);
  gst_object_unref(bus);
}

GstStateChangeReturn FilePipeline::awaitPreroll(std::chrono::milliseconds bound) {
  bool failed = false, prerolled = false;
  {
    std::unique_lock lock(mutex_);
    errorPosted_.wait_for(lock, bound, [this] { return prerolled_ || !openError_.isEmpty(); });
    failed = !openError_.isEmpty();
    prerolled = prerolled_;
  }
  if (failed) return GST_STATE_CHANGE_FAILURE;
  // Posted as the state change completes: the state follows at once.
  return gst_element_get_state(playbin_, nullptr, nullptr, prerolled ? GST_SECOND : 0);
}

// The failed state change may return before its error message is posted.
QString FilePipeline::awaitOpenError() {
  std::unique_lock lock(mutex_);
  errorPosted_.wait_for(lock, kErrorWait, [this] { return !openError_.isEmpty(); });
  return openError_.isEmpty() ? QStringLiteral("it cannot be played") : openError_;
}

// The sink that follows the clock: the sound when there is sound, else the picture.
void FilePipeline::choosePositionSink() {
  gint audioStreams = 0;
  g_object_get(playbin_, "n-audio", &audioStreams, nullptr);
  GstElement* video = nullptr;
  g_object_get(playbin_, "video-sink", &video, nullptr);
  positionSink_ = audioStreams > 0 ? concreteSink(audioElement_) : video;
  if (video) gst_object_unref(video);  // the pipeline keeps its own reference
}

// Notes each new pass of the file reaching the sound (or picture) sink.
void FilePipeline::watchPasses(bool gapless) {
  choosePositionSink();
  gapless_ = gapless;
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
                               &FilePipeline::onSinkData, link_->share(), &Link::release);
  probePad_ = pad;  // kept until letGo() removes the probe
}

void FilePipeline::queue(std::function<void()> work, bool sameSegment) {
  const quint64 segment = segment_;
  QMetaObject::invokeMethod(
      &receiver_,
      [this, work = std::move(work), segment, sameSegment] {
        if (!sameSegment || segment == segment_) work();
      },
      Qt::QueuedConnection);
}

// Callbacks in flight are waited for, later ones find the link cut.
GstElement* FilePipeline::letGo() {
  link_->cut();
  GstBus* bus = gst_element_get_bus(playbin_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  g_signal_handlers_disconnect_by_data(playbin_, link_);
  GstElement* video = nullptr;
  g_object_get(playbin_, "video-sink", &video, nullptr);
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
  audioElement_ = positionSink_ = nullptr;
  return std::exchange(playbin_, nullptr);
}

// Whether a pass that reached its end starts the next: not after an error,
// which the next pass would meet again at once.
bool FilePipeline::loopsOn() const {
  std::lock_guard lock(mutex_);
  return looping_ && openError_.isEmpty();
}

GstBusSyncReply FilePipeline::onBusMessage(GstBus*, GstMessage* msg, gpointer data) {
  const Link::Attached attached(data);
  FilePipeline* self = attached.device();
  switch (self ? GST_MESSAGE_TYPE(msg) : GST_MESSAGE_UNKNOWN) {
    case GST_MESSAGE_EOS:
      self->queue(self->events_.ended, true);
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
      self->queue([self, text] { self->events_.failed(text); }, true);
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
void FilePipeline::onAboutToFinish(GstElement* playbin, gpointer data) {
  const Link::Attached attached(data);
  FilePipeline* self = attached.device();
  if (!self) return;
  if (self->loopsOn() && self->gapless_) g_object_set(playbin, "uri", self->uri_.constData(), nullptr);
}

GstPadProbeReturn FilePipeline::onSinkData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const Link::Attached attached(data);
  FilePipeline* self = attached.device();
  if (!self) return GST_PAD_PROBE_OK;
  if (info->type & GST_PAD_PROBE_TYPE_BUFFER) return self->dropping_ ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_STREAM_START:
      self->noteStreamStart(event);
      break;
    case GST_EVENT_SEGMENT:
      self->noteSegment(event);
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

// A new stream group is the next pass, queued after the one before; it is
// not played when the caller stopped looping meanwhile.
void FilePipeline::noteStreamStart(GstEvent* event) {
  guint group = 0;
  if (gst_event_parse_group_id(event, &group) && group != passGroup_) {
    passGroup_ = group;
    passStarting_ = true;
    dropping_ = !looping_;
  }
}

// The first segment of a new pass says where, in running time, it begins.
void FilePipeline::noteSegment(GstEvent* event) {
  if (!passStarting_.exchange(false)) return;
  const GstSegment* segment = nullptr;
  gst_event_parse_segment(event, &segment);
  seamAt_ = segment->base;
  queue(events_.seamAhead, true);
}

// What a parser that loops asks the pipeline; the hooks outlive the call that
// makes them, and may outlive the pipeline.
ParserLoopHooks FilePipeline::loopHooks(gpointer data) {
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

// Both parsers have their source pad by now (the WAV parser's comes with its header).
void FilePipeline::setUpParser(GstElement* parser, bool midi, gpointer link) {
  if (GstPad* src = gst_element_get_static_pad(parser, "src")) {
    if (midi) gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, &onMidiQuery, nullptr, nullptr);
    LoopParser(src, loopHooks(link));
    gst_object_unref(src);  // the probes go with the pad
  }
}

void FilePipeline::onElementSetup(GstElement* playbin, GstElement* element, gpointer data) {
  const Link::Attached attached(data);
  FilePipeline* self = attached.device();
  if (!self) return;
  if (IsPictureDecoder(element)) return LimitFrameSize(playbin, element);
  const bool midi = std::strcmp(factoryName(element), "midiparse") == 0;
  if (midi || std::strcmp(factoryName(element), "wavparse") == 0) return self->setUpParser(element, midi, data);
  if (std::strcmp(factoryName(element), "fluiddec") != 0) return;
  if (self->soundFont_.isEmpty())
    self->soundFontMissing_ = true;  // shows as a misleading "missing plug-in" error
  else
    g_object_set(element, "soundfont", self->soundFont_.constData(), nullptr);
}

GstFlowReturn FilePipeline::onNewSample(GstAppSink* sink, gpointer data) {
  const Link::Attached attached(data);
  if (!attached) return GST_FLOW_OK;
  if (GstSample* sample = gst_app_sink_pull_sample(sink)) attached.device()->frames_.offer(sample);
  return GST_FLOW_OK;
}

GstFlowReturn FilePipeline::onNewPreroll(GstAppSink* sink, gpointer data) {
  const Link::Attached attached(data);
  if (!attached) return GST_FLOW_OK;
  if (GstSample* sample = gst_app_sink_pull_preroll(sink)) attached.device()->frames_.offer(sample);
  return GST_FLOW_OK;
}

}  // namespace platform
