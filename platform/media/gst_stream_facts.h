#pragma once
// What the media device reads from and sets on a prerolled playbin beside
// playing it: the file's tags and the loudness of its sound stream.
#include <gst/gst.h>

#include "platform/media/media_player.h"

namespace platform {

// The title and artist tags of the playbin's first sound stream, else of
// its first picture stream (a container's own tags reach both).
MediaTags tagsOf(GstElement* playbin);

// Sets the loudness (0..1, cubic like desktop volume sliders) of the sound
// server's stream that `sink` plays into, where the sink has such a stream;
// a sink without one (a fake sink) plays on unchanged.
void setStreamVolume(GstElement* sink, double volume);

}  // namespace platform
