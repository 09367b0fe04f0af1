#pragma once
// The media layer over GStreamer playbin.
#include <memory>

#include "platform/media/media_player.h"

namespace platform {

std::unique_ptr<MediaBackend> MakeGstBackend();

}  // namespace platform
