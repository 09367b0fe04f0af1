/*
 * Implements a GStreamer audio sink that drops its data at playback speed and can wait at three
 * points: the clock query, the preroll and downward state changes. Each point has a deadline in
 * one process-wide record, which the public functions move through setStall and the sink's
 * overrides read through waitOut, under the same mutex. So a stall set on the test's thread takes
 * effect in whichever thread GStreamer calls the sink from, and for every sink alive. Register has
 * to run before a pipeline can make the element by name.
 */
#include "tests/media/stall_sink.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace stallsink {
namespace {

using Clock = std::chrono::steady_clock;

// A default deadline lies at the clock's epoch, long past, and so means no stall. The mutex guards
// every field but `live`, which is counted without it.
struct Stalls {
  std::mutex mutex;
  std::condition_variable changed;
  Clock::time_point clockUntil, stateUntil, prerollUntil;
  int clockAtSegment = 0;
  std::chrono::milliseconds clockAtSegmentLength{0};
  bool clockHasStalled = false;
  std::atomic<int> live{0};
};

Stalls& stalls() {
  static Stalls s;
  return s;
}

// Waits while `until` (read under the lock, as it may move) lies ahead.
void waitOut(Clock::time_point Stalls::*until, bool noteClock) {
  // The lock is released while waiting, so setStall can move the deadline. The loop then reads it
  // anew: a later one prolongs the wait, a past one ends it.
  Stalls& s = stalls();
  std::unique_lock lock(s.mutex);
  while (Clock::now() < s.*until) {
    // Set on every turn, because setStall clears the flag and then wakes this waiter, which may
    // still be stalled.
    if (noteClock) s.clockHasStalled = true;
    s.changed.wait_until(lock, s.*until);
  }
}

struct StallSink {
  // GObject casts between the types by address, so the parent has to be the first member.
  GstAudioSink parent;
  guint bytesPerSecond;
  int segments;
};
struct StallSinkClass {
  GstAudioSinkClass parent;
};

GType stall_sink_get_type();
G_DEFINE_TYPE(StallSink, stall_sink, GST_TYPE_AUDIO_SINK)

gboolean openDevice(GstAudioSink*) { return TRUE; }
gboolean closeDevice(GstAudioSink*) { return TRUE; }
gboolean unprepare(GstAudioSink*) { return TRUE; }
void reset(GstAudioSink*) {}

gboolean prepare(GstAudioSink* sink, GstAudioRingBufferSpec* spec) {
  reinterpret_cast<StallSink*>(sink)->bytesPerSecond = GST_AUDIO_INFO_BPF(&spec->info) * GST_AUDIO_INFO_RATE(&spec->info);
  return TRUE;
}

// A sound card takes the data as fast as it plays it.
gint write(GstAudioSink* sink, gpointer, guint length) {
  const guint rate = reinterpret_cast<StallSink*>(sink)->bytesPerSecond;
  // At 176400 bytes a second (44.1 kHz stereo), 17640 bytes sleep 100000 us. Without the 64-bit
  // cast the product would overflow beyond 4294 bytes.
  if (rate > 0) std::this_thread::sleep_for(std::chrono::microseconds(guint64(length) * 1000000 / rate));
  return gint(length);
}

// Asked by the sink's clock: where a sound server is asked how far it played.
guint delay(GstAudioSink*) {
  waitOut(&Stalls::clockUntil, true);
  return 0;
}

gboolean onEvent(GstBaseSink* sink, GstEvent* event) {
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
    Stalls& s = stalls();
    std::lock_guard lock(s.mutex);
    // Counts over the sink's whole life. With n = 2 the second segment starts the stall; n = 0
    // never matches, as the first count is 1. The lock ends before the parent handles the event.
    if (++reinterpret_cast<StallSink*>(sink)->segments == s.clockAtSegment) {
      s.clockUntil = Clock::now() + s.clockAtSegmentLength;
      s.changed.notify_all();
    }
  }
  return GST_BASE_SINK_CLASS(stall_sink_parent_class)->event(sink, event);
}

// The first data after an open, a pause or a seek: where a sound server is
// asked to start a stream.
GstFlowReturn preroll(GstBaseSink* sink, GstBuffer* buffer) {
  waitOut(&Stalls::prerollUntil, false);
  const auto inherited = GST_BASE_SINK_CLASS(stall_sink_parent_class)->preroll;
  return inherited ? inherited(sink, buffer) : GST_FLOW_OK;
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
  // Waits before the parent acts, in the thread that changes the state. PLAYING to NULL passes
  // here three times, but against one deadline, so the waits do not add up.
  if (GST_STATE_TRANSITION_CURRENT(transition) > GST_STATE_TRANSITION_NEXT(transition))
    waitOut(&Stalls::stateUntil, false);
  return GST_ELEMENT_CLASS(stall_sink_parent_class)->change_state(element, transition);
}

void finalize(GObject* object) {
  --stalls().live;
  G_OBJECT_CLASS(stall_sink_parent_class)->finalize(object);
}

void stall_sink_class_init(StallSinkClass* klass) {
  static GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
      "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
      GST_STATIC_CAPS("audio/x-raw, format = (string) " GST_AUDIO_NE(S16) ", layout = (string) interleaved, "
                      "rate = (int) [ 8000, 96000 ], channels = (int) [ 1, 2 ]"));
  auto* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &sinkTemplate);
  gst_element_class_set_static_metadata(element, "Stalling sound sink", "Sink/Audio",
                                        "Plays to nowhere in real time; can stop answering", "Tunora tests");
  element->change_state = changeState;
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GST_BASE_SINK_CLASS(klass)->event = onEvent;
  GST_BASE_SINK_CLASS(klass)->preroll = preroll;
  auto* audio = GST_AUDIO_SINK_CLASS(klass);
  audio->open = openDevice;
  audio->prepare = prepare;
  audio->unprepare = unprepare;
  audio->close = closeDevice;
  audio->write = write;
  audio->delay = delay;
  audio->reset = reset;
}

void stall_sink_init(StallSink* sink) {
  sink->bytesPerSecond = 0;
  sink->segments = 0;
  ++stalls().live;
}

// `change` runs with the mutex held, so it must not call anything that takes it again, such as
// ClockHasStalled.
void setStall(const std::function<void(Stalls&)>& change) {
  Stalls& s = stalls();
  std::lock_guard lock(s.mutex);
  s.clockHasStalled = false;
  change(s);
  s.changed.notify_all();
}

}  // namespace

void Register() {
  static const bool registered = [] {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // Rank NONE keeps automatic sink selection from picking this element.
    return gst_element_register(nullptr, kName, GST_RANK_NONE, stall_sink_get_type());
  }();
  (void)registered;
}

void StallClock(std::chrono::milliseconds length) {
  setStall([&](Stalls& s) { s.clockUntil = Clock::now() + length; });
}

void StallClockAtSegment(int n, std::chrono::milliseconds length) {
  // Only arms the stall; onEvent sets the deadline. It stays armed until Reset, so each later sink
  // that reaches n stalls the clock again.
  setStall([&](Stalls& s) {
    s.clockAtSegment = n;
    s.clockAtSegmentLength = length;
  });
}

bool ClockHasStalled() {
  std::lock_guard lock(stalls().mutex);
  return stalls().clockHasStalled;
}

void StallStateChanges(std::chrono::milliseconds length) {
  setStall([&](Stalls& s) { s.stateUntil = Clock::now() + length; });
}

void StallPreroll(std::chrono::milliseconds length) {
  setStall([&](Stalls& s) { s.prerollUntil = Clock::now() + length; });
}

void Reset() {
  setStall([](Stalls& s) {
    s.clockUntil = s.stateUntil = s.prerollUntil = Clock::time_point{};
    s.clockAtSegment = 0;
  });
}

int LiveSinks() { return stalls().live; }

}  // namespace stallsink
