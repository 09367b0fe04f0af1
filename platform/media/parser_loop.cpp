#include "platform/media/parser_loop.h"

#include <utility>

namespace platform {
namespace {

// What the probe on the parser's source pad keeps between passes. Touched on
// the parser's streaming thread, and by the flush of a seek, which holds the
// parser's stream lock.
struct LoopState {
  ParserLoopHooks hooks;
  GstClockTime offset = 0;  // added to the parser's timestamps in this pass
  guint32 restartSeqnum = GST_SEQNUM_INVALID;
  bool restarting = false;  // the next segment and buffer are the new pass's first
  GstSegment sent;          // the last segment passed on
};

// The running time at which the elements after the parser reach `pts`.
GstClockTime runningTimeOf(const GstSegment& segment, GstClockTime pts) {
  return segment.base + (pts > segment.start ? pts - segment.start : 0);
}

// Sends the parser back to its start. The flush of that seek is kept from the
// elements after it: the synthesiser would silence every voice.
bool restart(GstPad* pad, LoopState& loop) {
  gint64 end = -1;
  if (!gst_pad_query_position(pad, GST_FORMAT_TIME, &end) || end < 0) return false;
  GstEvent* seek =
      gst_event_new_seek(1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE, -1);
  loop.restartSeqnum = gst_event_get_seqnum(seek);
  if (!gst_pad_send_event(pad, seek)) {  // takes the event
    loop.restartSeqnum = GST_SEQNUM_INVALID;
    return false;
  }
  loop.offset += end;
  loop.restarting = true;
  return true;
}

// The new pass goes on where the last one ended, in timestamps and in
// running time; its position still counts from the file's start.
GstEvent* continuedSegment(const LoopState& loop, const GstSegment& parsed) {
  GstSegment next;
  gst_segment_init(&next, GST_FORMAT_TIME);
  next.start = next.position = loop.offset;
  next.time = 0;
  next.base = runningTimeOf(loop.sent, loop.offset);
  next.duration = parsed.duration;
  return gst_event_new_segment(&next);
}

GstPadProbeReturn onParserEvent(GstPad* pad, GstPadProbeInfo* info, LoopState& loop) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_START:
    case GST_EVENT_FLUSH_STOP:
      if (gst_event_get_seqnum(event) == loop.restartSeqnum) return GST_PAD_PROBE_DROP;
      if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {  // sought: the timestamps start afresh
        loop.offset = 0;
        loop.restarting = false;
      }
      return GST_PAD_PROBE_OK;
    case GST_EVENT_SEGMENT: {
      if (loop.restarting) {
        const GstSegment* parsed = nullptr;
        gst_event_parse_segment(event, &parsed);
        GstEvent* continued = continuedSegment(loop, *parsed);
        gst_event_set_seqnum(continued, gst_event_get_seqnum(event));
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = event = continued;
      }
      gst_event_copy_segment(event, &loop.sent);
      return GST_PAD_PROBE_OK;
    }
    case GST_EVENT_EOS:
      if (!loop.hooks.looping() || !restart(pad, loop)) return GST_PAD_PROBE_OK;
      loop.hooks.restarted();
      return GST_PAD_PROBE_DROP;
    default:
      return GST_PAD_PROBE_OK;
  }
}

GstPadProbeReturn onParserBuffer(GstPadProbeInfo* info, LoopState& loop) {
  if (loop.offset == 0 && !loop.restarting) return GST_PAD_PROBE_OK;
  GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  if (GST_BUFFER_PTS_IS_VALID(buffer)) GST_BUFFER_PTS(buffer) += loop.offset;
  if (GST_BUFFER_DTS_IS_VALID(buffer)) GST_BUFFER_DTS(buffer) += loop.offset;
  if (std::exchange(loop.restarting, false)) GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DISCONT);  // it runs on
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onParserData(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto& loop = *static_cast<LoopState*>(data);
  if (info->type & GST_PAD_PROBE_TYPE_BUFFER) return onParserBuffer(info, loop);
  return onParserEvent(pad, info, loop);
}

}  // namespace

void LoopParser(GstPad* src, ParserLoopHooks hooks) {
  auto* loop = new LoopState{std::move(hooks), 0, GST_SEQNUM_INVALID, false, {}};
  gst_segment_init(&loop->sent, GST_FORMAT_TIME);
  gst_pad_add_probe(
      src,
      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
      &onParserData, loop, [](gpointer data) { delete static_cast<LoopState*>(data); });
}

}  // namespace platform
