#include "platform/media/gst_lookups.h"

#include <gst/base/gstbasesink.h>

#include <QDir>
#include <QFileInfo>

namespace platform {

QString findSoundFont() {
  QString home = qEnvironmentVariable("XDG_DATA_HOME");
  if (home.isEmpty()) home = QDir::homePath() + "/.local/share";
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = "/usr/local/share:/usr/share";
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
  if (err && g_error_matches(err, GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND))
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
    sink = children ? GST_ELEMENT(children->data) : nullptr;
  }
  return sink;
}

const char* factoryName(GstElement* element) {
  GstElementFactory* factory = element ? gst_element_get_factory(element) : nullptr;
  return factory ? GST_OBJECT_NAME(factory) : "";
}

}  // namespace platform
