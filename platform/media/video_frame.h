#pragma once
// A decoded picture on its way from GStreamer's video sink to the panel.
#include <gst/video/video.h>

#include <QImage>

namespace platform {

// Its buffer and layout only: the sink's sample is let go at once, as the
// sink reuses it for the next picture.
struct Frame {
  GstBuffer* buffer = nullptr;
  GstVideoInfo info;
};

// The picture as an image that reads the buffer in place, holding it mapped
// (and referenced) until the image's last copy goes; null when the buffer
// cannot be mapped.
QImage imageOf(Frame& source);

}  // namespace platform
