/*
 * Turns GLib warnings into test failures and walks the live objects GStreamer's leak tracer
 * reports. The log handler goes in through a test environment registered during static
 * initialisation, so no test has to call it. Counting rests on one walk, which finds the tracer,
 * asks it by signal for its list and passes each object of the wanted type to a callback.
 */
#include "tests/media/gst_checks.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <functional>

namespace gstchecks {
namespace {

void failOnWarning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  g_log_default_handler(domain, level, message, nullptr);
  // `level` is a bit mask that can also carry flags such as G_LOG_FLAG_FATAL, so bits are tested,
  // not equality.
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
    ADD_FAILURE() << (domain ? domain : "") << ((level & G_LOG_LEVEL_CRITICAL) ? "-CRITICAL: " : "-WARNING: ")
                  << message;
}

// Returns a reference the caller must drop, or null; it is taken before the list releases its own.
GstTracer* leaksTracer() {
  GList* tracers = gst_tracing_get_active_tracers();
  GstTracer* found = nullptr;
  for (GList* t = tracers; t; t = t->next)
    if (!found && g_strcmp0(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") == 0)
      found = GST_TRACER(gst_object_ref(t->data));
  g_list_free_full(tracers, gst_object_unref);
  return found;
}

struct WarningsFailTests : ::testing::Environment {
  void SetUp() override { g_log_set_default_handler(&failOnWarning, nullptr); }
};
// GoogleTest owns and deletes the environment.
[[maybe_unused]] const auto* const kInstalled = ::testing::AddGlobalTestEnvironment(new WarningsFailTests);

}  // namespace

int VisitLiveObjects(GType type, const std::function<void(gpointer, GType)>& visit) {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  GstTracer* tracer = leaksTracer();
  if (!tracer) return -1;
  GstStructure* info = nullptr;
  g_signal_emit_by_name(tracer, "get-live-objects", &info);
  gst_object_unref(tracer);
  int count = 0;
  const GValue* list = info ? gst_structure_get_value(info, "live-objects-list") : nullptr;
  for (guint i = 0; list && i < gst_value_list_get_size(list); ++i) {
    const GstStructure* alive = gst_value_get_structure(gst_value_list_get_value(list, i));
    const GValue* object = gst_structure_get_value(alive, "object");
    if (!object) continue;
    const gpointer pointer = G_VALUE_HOLDS_OBJECT(object) ? g_value_get_object(object) : g_value_get_boxed(object);
    // Guards only the count and the visit: objects of other types need their reference back too.
    if (g_type_is_a(G_VALUE_TYPE(object), type)) {
      ++count;
      visit(pointer, G_VALUE_TYPE(object));
    }
    // The list took the objects' own references: give them back before it goes.
    if (G_VALUE_HOLDS_OBJECT(object))
      g_object_ref(pointer);
    else
      gst_mini_object_ref(GST_MINI_OBJECT_CAST(pointer));
  }
  if (info) gst_structure_free(info);
  return count;
}

int LiveObjects(GType type, std::string* names) {
  return VisitLiveObjects(type, [&](gpointer, GType kind) {
    // Names already in the string stay: "GstPad" becomes "GstPad, GstBus".
    if (names) *names += std::string(names->empty() ? "" : ", ") + g_type_name(kind);
  });
}

}  // namespace gstchecks
