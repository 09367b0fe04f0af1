#pragma once
// What the media tests check of GStreamer itself: no CRITICAL or WARNING
// printed during a test, and (with GST_TRACERS=leaks) which objects are alive.
// A test program built with gst_checks.cpp fails any test during which a GLib
// CRITICAL or WARNING (GStreamer's assertions among them) is printed.
#include <glib-object.h>

#include <functional>
#include <string>

namespace gstchecks {

// How many GStreamer objects of `type` (or a subtype) the leak tracer sees
// alive; -1 when the tracer is not active (GST_TRACERS=leaks before gst_init).
// Their type names are added to `names` when given.
int LiveObjects(GType type, std::string* names = nullptr);
// Calls `visit` with each live object of `type` (borrowed for the call) and
// its type; returns their number, or -1 as above.
int VisitLiveObjects(GType type, const std::function<void(gpointer, GType)>& visit);

}  // namespace gstchecks
