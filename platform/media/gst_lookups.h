#pragma once
// What the media device looks up around its GStreamer pipeline.
#include <gst/gst.h>

#include <QSize>
#include <QString>

namespace platform {

// A General MIDI soundfont from the standard sound-font folders (sounds/sf2
// and soundfonts) under the XDG data folders; the distribution's default
// choice first. Empty when there is none.
QString findSoundFont();

// The cause an error message on the bus gives, in the device's words.
QString errorText(GstMessage* msg);

// The element that really renders: inside a wrapper bin such as
// autoaudiosink, its first base sink.
GstElement* concreteSink(GstElement* sink);

// The size a playbin's video is shown at: its decoded size with the pixel
// aspect ratio applied; empty without video.
QSize naturalSizeOf(GstElement* playbin);

// The name of the factory that made `element`; empty when unknown.
const char* factoryName(GstElement* element);

}  // namespace platform
