/*
 * Collects the title and artist from a playbin's first streams, and sets the volume on the
 * rendering element that concreteSink finds inside the given sink.
 */
#include "platform/media/gst_stream_facts.h"

#include <gst/audio/streamvolume.h>

#include "platform/media/gst_lookups.h"

namespace platform {

namespace {

QString tagText(const GstTagList* tags, const char* tag) {
  gchar* value = nullptr;
  if (!gst_tag_list_get_string(tags, tag, &value)) return {};
  QString text = QString::fromUtf8(value).trimmed();
  g_free(value);
  return text;
}

// The tags of stream 0 of one kind; null when there is none.
GstTagList* streamTags(GstElement* playbin, const char* signal) {
  GstTagList* tags = nullptr;
  g_signal_emit_by_name(playbin, signal, 0, &tags);  // transfer full
  return tags;
}

}  // namespace

MediaTags tagsOf(GstElement* playbin) {
  MediaTags found;
  for (const char* signal : {"get-audio-tags", "get-video-tags"}) {
    GstTagList* tags = streamTags(playbin, signal);
    if (!tags) continue;
    // Each field is filled on its own, so the title may come from the sound stream and the artist
    // from the picture stream; a tag of blanks trims to empty and leaves the field open for the
    // next stream.
    if (found.title.isEmpty()) found.title = tagText(tags, GST_TAG_TITLE);
    if (found.artist.isEmpty()) found.artist = tagText(tags, GST_TAG_ARTIST);
    gst_tag_list_unref(tags);
  }
  return found;
}

void setStreamVolume(GstElement* sink, double volume) {
  GstElement* concrete = concreteSink(sink);
  // A wrapper that holds no child yet gives null here, and the volume is then left alone.
  if (!concrete || !GST_IS_STREAM_VOLUME(concrete)) return;
  gst_stream_volume_set_volume(GST_STREAM_VOLUME(concrete), GST_STREAM_VOLUME_FORMAT_CUBIC, volume);
}

}  // namespace platform
