/*
 * Looks up facts around the playbin for the media device, keeping no state between calls. The sink
 * lookups work as a pair: concreteSink descends from a wrapper to the element inside it, and
 * factoryName tells which kind that is, so the backend can notice a fake sink. The picture size
 * comes from negotiated caps, so the backend asks for it after preroll.
 */
#include "platform/media/gst_lookups.h"

#include <gst/base/gstbasesink.h>
#include <gst/video/video.h>

#include <QDir>
#include <QFileInfo>

namespace platform {

QString findSoundFont() {
  QString home = qEnvironmentVariable("XDG_DATA_HOME");
  if (home.isEmpty()) home = QDir::homePath() + "/.local/share";
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = "/usr/local/share:/usr/share";
  // The user's own data folder comes before the system ones: home /h with dirs /a:/b is searched
  // as /h, /a, /b, and the first readable font ends the search.
  const QStringList roots = QStringList{home} + dirs.split(':', Qt::SkipEmptyParts);
  for (const QString& root : roots) {
    for (const char* sub : {"sounds/sf2", "soundfonts"}) {
      const QDir dir(root + '/' + sub);
      if (QFileInfo(dir.filePath("default-GM.sf2")).isReadable()) return dir.filePath("default-GM.sf2");
      const QStringList fonts = dir.entryList({"*.sf2", "*.SF2"}, QDir::Files | QDir::Readable, QDir::Name);
      if (!fonts.isEmpty()) return dir.filePath(fonts.first());
    }
  }
  return {};
}

QString errorText(GstMessage* msg) {
  GError* err = nullptr;
  gst_message_parse_error(msg, &err, nullptr);
  QString text = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown error");
  // A type it cannot find, or one that no media has (text), is no media file.
  if (err && (g_error_matches(err, GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND) ||
              g_error_matches(err, GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE)))
    text = "not a media file (" + text + ")";
  else if (err && (g_error_matches(err, GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN) ||
                   g_error_matches(err, GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND)))
    text = "no decoder for its format is installed (" + text + ")";
  if (err) g_error_free(err);
  return text;
}

GstElement* concreteSink(GstElement* sink) {
  while (sink && GST_IS_BIN(sink) && !GST_IS_BASE_SINK(sink)) {
    GList* children = GST_BIN_CHILDREN(GST_BIN(sink));
    // An empty bin ends the walk with null, which factoryName and setStreamVolume both accept.
    sink = children ? GST_ELEMENT(children->data) : nullptr;
  }
  return sink;
}

QSize naturalSizeOf(GstElement* playbin) {
  GstPad* pad = nullptr;
  g_signal_emit_by_name(playbin, "get-video-pad", 0, &pad);
  if (!pad) return {};
  QSize size;
  if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
    GstVideoInfo info;
    if (gst_video_info_from_caps(&info, caps)) {
      int width = GST_VIDEO_INFO_WIDTH(&info);
      const int parN = GST_VIDEO_INFO_PAR_N(&info), parD = GST_VIDEO_INFO_PAR_D(&info);
      // A width of 720 at a 16:15 pixel aspect shows as 720 * 16 / 15 = 768; the product is taken
      // in 64 bits so it cannot overflow before the division.
      if (parN > 0 && parD > 0) width = static_cast<int>(gint64(width) * parN / parD);
      size = QSize(width, GST_VIDEO_INFO_HEIGHT(&info));
    }
    gst_caps_unref(caps);
  }
  gst_object_unref(pad);
  return size;
}

const char* factoryName(GstElement* element) {
  GstElementFactory* factory = element ? gst_element_get_factory(element) : nullptr;
  // An empty string instead of null lets the backend pass the result straight to strcmp.
  return factory ? GST_OBJECT_NAME(factory) : "";
}

}  // namespace platform
