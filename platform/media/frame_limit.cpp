/*
 * Stops a decoder's data once its pictures exceed the size limit. LimitFrameSize puts a probe on
 * both its pads, which reads the size from each caps event; the first fault posts a decode error
 * on the pipeline's bus, and from then on buffers, caps and gaps are dropped. Both probes share
 * one counted Guard, so a fault seen on either pad closes both.
 */
#include "platform/media/frame_limit.h"

#include <atomic>
#include <cstring>

namespace platform {
namespace {

// Shared by the probes on the decoder's two pads, released with the last.
struct Guard {
  GstElement* decoder;  // not held: the probes go with the decoder's pads
  GstBus* bus;          // held
  std::atomic<bool> tripped{false};
  std::atomic<int> holders{0};
};

void releaseGuard(gpointer data) {
  auto* guard = static_cast<Guard*>(data);
  if (guard->holders.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
  gst_object_unref(guard->bus);
  delete guard;
}

// The fault of caps that give a picture size; empty for any other.
QString capsFault(GstCaps* caps) {
  if (!caps || gst_caps_get_size(caps) == 0) return {};
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  int width = 0, height = 0;
  if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height)) return {};
  return FrameSizeFault(width, height);
}

void trip(Guard& guard, const QString& cause) {
  // Caps may come again, and on both pads: the exchange lets only the first fault through, so one
  // error is posted.
  if (guard.tripped.exchange(true)) return;
  GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, cause.toUtf8().constData());
  gst_bus_post(guard.bus, gst_message_new_error(GST_OBJECT(guard.decoder), error, nullptr));
  g_error_free(error);
}

GstPadProbeReturn onData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto& guard = *static_cast<Guard*>(data);
  if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      if (const QString fault = capsFault(caps); !fault.isEmpty()) trip(guard, fault);
    }
    // Other events (the end, flushes) pass: the pipeline must still be able to stop.
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS && GST_EVENT_TYPE(event) != GST_EVENT_GAP) return GST_PAD_PROBE_OK;
  }
  // The caps event that tripped the guard is dropped here too, so on the sink pad the decoder is
  // never set up for that size.
  return guard.tripped ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

void watch(GstElement* decoder, const char* padName, Guard* guard) {
  GstPad* pad = gst_element_get_static_pad(decoder, padName);
  if (!pad) return;
  guard->holders.fetch_add(1, std::memory_order_relaxed);
  gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER |
                                          GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    &onData, guard, &releaseGuard);
  gst_object_unref(pad);  // the probe goes with the pad
}

}  // namespace

QString FrameSizeFault(int width, int height) {
  // The product is taken in 64 bits, where 65,536 x 65,536 would overflow an int; the sides are
  // tested first.
  if (width <= kMaxFrameSide && height <= kMaxFrameSide && qint64(width) * height <= kMaxFramePixels) return {};
  return QStringLiteral("its pictures are %1 x %2; this player decodes at most %3 pixels a side and %4 million a picture")
      .arg(width)
      .arg(height)
      .arg(kMaxFrameSide)
      .arg(double(kMaxFramePixels) / 1e6, 0, 'f', 1);
}

void LimitFrameSize(GstElement* pipeline, GstElement* decoder) {
  auto* guard = new Guard{decoder, gst_element_get_bus(pipeline)};
  // This function's own hold keeps the guard alive through both watch calls, even if the first
  // probe is released between them; with neither pad found, the release below frees it.
  guard->holders = 1;
  watch(decoder, "sink", guard);
  watch(decoder, "src", guard);
  releaseGuard(guard);
}

bool IsPictureDecoder(GstElement* element) {
  const char* klass = gst_element_get_metadata(element, GST_ELEMENT_METADATA_KLASS);
  return klass && std::strstr(klass, "Decoder") && (std::strstr(klass, "Video") || std::strstr(klass, "Image"));
}

}  // namespace platform
