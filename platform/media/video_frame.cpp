/*
 * Wraps a mapped video buffer in a QImage without copying pixels; the image's cleanup function
 * ends the mapping.
 */
#include "platform/media/video_frame.h"

namespace platform {
namespace {

void releaseFrame(void* mapped) {
  auto* frame = static_cast<GstVideoFrame*>(mapped);
  gst_video_frame_unmap(frame);  // also drops the frame's reference to the buffer
  delete frame;
}

}  // namespace

QImage imageOf(Frame& source) {
  const QImage::Format format =
      GST_VIDEO_INFO_FORMAT(&source.info) == GST_VIDEO_FORMAT_BGRx ? QImage::Format_RGB32 : QImage::Format_RGBX8888;
  // On the heap because the mapping must outlive this call; releaseFrame() deletes it.
  auto* mapped = new GstVideoFrame{};
  if (!gst_video_frame_map(mapped, &source.info, source.buffer, GST_MAP_READ)) {
    delete mapped;
    return {};
  }
  // The const pointer makes QImage copy before any write, so the shared buffer stays unaltered.
  return QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(mapped, 0)), GST_VIDEO_INFO_WIDTH(&source.info),
                GST_VIDEO_INFO_HEIGHT(&source.info), GST_VIDEO_FRAME_PLANE_STRIDE(mapped, 0), format, releaseFrame,
                mapped);
}

}  // namespace platform
