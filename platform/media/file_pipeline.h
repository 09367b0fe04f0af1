#pragma once
// The pipeline of one open file: its playbin and sinks, and everything
// GStreamer's threads reach for that file. The bus sync handler, the
// element-setup and about-to-finish handlers, the pad probes and the appsink
// callbacks run on GStreamer's threads; they reach this object only through
// its link (device_link.h) and only queue work to the UI thread. That work is
// dropped when the object is gone (the file was closed or replaced), or, where
// asked, when the file has been sought since.
//
// Its owner lets the pipeline go (letGo) before it destroys the object: the
// link is cut, the handlers, callbacks and probes removed, and the pipeline's
// reference handed over to whoever takes it down.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/media/device_link.h"
#include "platform/media/frame_handoff.h"
#include "platform/media/parser_loop.h"

namespace platform {

class VideoSurface;

// What the pipeline's threads report to its owner, on the UI thread, for the
// stretch of the file being played (dropped once it has been sought since).
struct PipelineEvents {
  std::function<void()> ended;                      // the end of the stream
  std::function<void(const QString& cause)> failed;  // an error while it plays
  std::function<void()> seamAhead;                   // the next pass reached the sink
};

class FilePipeline {
 public:
  // Takes the (floating) playbin and sinks and builds the pipeline of
  // `fileName` from them, not started. `looping` is the caller's statement,
  // `surface` where pictures go; both outlive the object.
  FilePipeline(GstElement* playbin, GstElement* audioSink, GstElement* videoSink, const QString& fileName,
               const std::atomic<bool>& looping, const QPointer<VideoSurface>& surface, PipelineEvents events);
  FilePipeline(const FilePipeline&) = delete;
  FilePipeline& operator=(const FilePipeline&) = delete;

  GstElement* element() const { return playbin_; }
  GstElement* audioElement() const { return audioElement_; }  // owned by the pipeline
  GstElement* positionSink() const { return positionSink_; }  // owned by the pipeline; null before watchPasses

  // Waits, within `bound`, until the pipeline has prerolled or an error came
  // (which may never complete the state change); then its state change's
  // outcome, read without waiting.
  GstStateChangeReturn awaitPreroll(std::chrono::milliseconds bound);
  // The error that failed the state change, waiting shortly for it.
  QString awaitOpenError();
  bool soundFontMissing() const { return soundFontMissing_; }

  // After preroll: chooses the sink that follows the clock and notes each new
  // pass of the file reaching it. `gapless`: the next pass may be queued.
  void watchPasses(bool gapless);
  // Running time where the next pass begins, once it reached the sink.
  GstClockTime seamAt() const { return seamAt_; }
  bool seamAhead() const { return seamAt_ != GST_CLOCK_TIME_NONE; }
  void clearSeam() { seamAt_ = GST_CLOCK_TIME_NONE; }
  // Sought: what was reported for the stretch before is stale.
  void nextSegment() { ++segment_; }

  // Runs `work` on the UI thread while this object lives (and, with
  // `sameSegment`, while it has not been sought since).
  void queue(std::function<void()> work, bool sameSegment);

  // Nothing of the pipeline reaches this object any more; returns the
  // pipeline's reference, the caller's to take down.
  GstElement* letGo();

 private:
  using Link = DeviceLink<FilePipeline>;

  void setUpVideoSink(GstElement* sink);
  void connectHandlers();
  void choosePositionSink();
  bool loopsOn() const;
  void noteStreamStart(GstEvent* event);
  void noteSegment(GstEvent* event);
  void setUpParser(GstElement* parser, bool midi, gpointer link);

  static GstBusSyncReply onBusMessage(GstBus*, GstMessage* msg, gpointer link);
  static void onElementSetup(GstElement* playbin, GstElement* element, gpointer link);
  static void onAboutToFinish(GstElement* playbin, gpointer link);
  static GstPadProbeReturn onSinkData(GstPad*, GstPadProbeInfo* info, gpointer link);
  static ParserLoopHooks loopHooks(gpointer link);
  static GstFlowReturn onNewSample(GstAppSink* sink, gpointer link);
  static GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer link);

  const std::atomic<bool>& looping_;
  PipelineEvents events_;
  QObject receiver_;  // queued work dies with it
  FrameHandoff frames_;
  Link* link_ = nullptr;  // cut when the pipeline is let go
  GstElement* playbin_ = nullptr;
  GstElement* audioElement_ = nullptr;
  GstElement* positionSink_ = nullptr;
  GstPad* probePad_ = nullptr;  // where onSinkData watches, with probeId_
  gulong probeId_ = 0;
  QByteArray uri_;

  std::atomic<quint64> segment_{0};

  QByteArray soundFont_;
  std::atomic<bool> soundFontMissing_{false};
  mutable std::mutex mutex_;  // guards openError_ and prerolled_
  QString openError_;
  bool prerolled_ = false;               // the pipeline posted that its state change is done
  std::condition_variable errorPosted_;  // ... or that an error came

  // The pass watch, on the sink's streaming thread.
  std::atomic<bool> gapless_{false};   // sound only: the next pass may be queued
  std::atomic<bool> dropping_{false};  // the pass now arriving is not played
  guint passGroup_ = 0;                // the stream group now reaching the sink
  std::atomic<bool> passStarting_{false};
  std::atomic<GstClockTime> seamAt_{GST_CLOCK_TIME_NONE};
};

}  // namespace platform
