#pragma once
// Decoded pictures on their way from the video sink's streaming thread to the
// surface on the UI thread. Only the newest picture is kept and at most one
// delivery is queued at a time, so a busy UI thread drops pictures instead of
// piling them up. A delivery still queued when the handoff goes is dropped
// with it.
#include <gst/gst.h>

#include <QObject>
#include <QPointer>
#include <atomic>
#include <mutex>

#include "platform/media/video_frame.h"

namespace platform {

class VideoSurface;

class FrameHandoff {
 public:
  // `surface` is the device's: whatever surface is set when a picture is shown.
  explicit FrameHandoff(const QPointer<VideoSurface>& surface) : surface_(surface) {}
  ~FrameHandoff();
  FrameHandoff(const FrameHandoff&) = delete;
  FrameHandoff& operator=(const FrameHandoff&) = delete;

  // Any thread: takes `sample`, keeps its picture as the newest.
  void offer(GstSample* sample);

 private:
  void show();

  const QPointer<VideoSurface>& surface_;
  QObject receiver_;  // the queued delivery dies with it
  std::mutex mutex_;  // guards latest_
  Frame latest_;      // newest picture not yet shown
  std::atomic<bool> posted_{false};
};

}  // namespace platform
