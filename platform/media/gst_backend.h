#pragma once
// The media layer over GStreamer playbin.
#include <QString>
#include <memory>

#include "platform/media/media_player.h"

namespace platform {

// `audioSink` names the GStreamer element that plays the sound. Empty: the
// one named by $TUNORA_AUDIO_SINK, else the desktop's own (autoaudiosink).
// Tests without a sound server choose "fakeaudiosink", which keeps real time.
std::unique_ptr<MediaBackend> MakeGstBackend(const QString& audioSink = {});

}  // namespace platform
