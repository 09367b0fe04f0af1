#pragma once
// The largest picture the media device decodes. A decoded picture takes its
// width x height in memory several times over (the decoder's frames, their
// conversion for the screen), so a small file of huge pictures would take
// gigabytes: a 3 MB file of 16000 x 16000 pictures needs 1.5 GB for two of
// them. Such a video is refused before its first picture is decoded.
#include <gst/gst.h>

#include <QString>

namespace platform {

// 8K (7680 x 4320 and the cinema's 8192 x 4320) fits; pictures of 8192 x
// 8192 are the largest a decoder is given.
inline constexpr int kMaxFrameSide = 8192;
inline constexpr qint64 kMaxFramePixels = 8192LL * 4352;

// Why a video of `width` x `height` pictures is refused; empty when it is not.
QString FrameSizeFault(int width, int height);

// Watches the pictures that reach `decoder` (a picture decoder) and that leave
// it: the first beyond the limit stops it. Nothing more reaches the decoder
// or leaves it, and an error with the cause is posted on the bus of
// `pipeline` (straight: the bins between would take it for a failed attempt
// to plug the decoder and drop it), as from the decoder.
void LimitFrameSize(GstElement* pipeline, GstElement* decoder);

// A decoder of video or of still pictures (motion JPEG's), by its factory's class.
bool IsPictureDecoder(GstElement* element);

}  // namespace platform
