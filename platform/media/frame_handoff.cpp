/*
 * Each offered picture replaces the one waiting under the mutex, and a flag lets only the first
 * offer since the last delivery queue show() for the receiver's thread.
 */
#include "platform/media/frame_handoff.h"

#include <QMetaObject>
#include <utility>

#include "platform/media/video_surface.h"

namespace platform {

FrameHandoff::~FrameHandoff() {
  if (latest_.buffer) gst_buffer_unref(latest_.buffer);
}

void FrameHandoff::offer(GstSample* sample) {
  Frame frame;
  if (gst_video_info_from_caps(&frame.info, gst_sample_get_caps(sample)))
    frame.buffer = gst_buffer_ref(gst_sample_get_buffer(sample));
  gst_sample_unref(sample);  // the sink reuses it for the next picture
  if (!frame.buffer) return;
  GstBuffer* old = nullptr;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(latest_.buffer, frame.buffer);
    latest_.info = frame.info;
  }
  if (old) gst_buffer_unref(old);
  if (!posted_.exchange(true)) QMetaObject::invokeMethod(&receiver_, [this] { show(); }, Qt::QueuedConnection);
}

void FrameHandoff::show() {
  // Cleared before the picture is taken, so an offer that comes after the take queues a new
  // delivery; cleared later, that picture could be left waiting with none queued.
  posted_ = false;
  Frame frame;
  {
    std::lock_guard lock(mutex_);
    frame = std::exchange(latest_, Frame{});
  }
  if (!frame.buffer) return;
  if (surface_) surface_->setFrame(imageOf(frame));
  gst_buffer_unref(frame.buffer);
}

}  // namespace platform
