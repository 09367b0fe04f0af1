// A looping file keeps no element of a finished pass alive, as GStreamer's
// leak tracer sees it. Plays to a fake audio sink: no sound server.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <ostream>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"
#include "tests/media/gst_checks.h"
#include "tests/media/test_media.h"

using namespace platform;
using testmedia::Format;

namespace {

// Turned on before anything starts GStreamer, for elements only: the files
// play while the tracer is asked what is alive, and its answer holds
// references it never took, which for a buffer or message that a streaming
// thread frees meanwhile means a double free.
const bool kTracerOn = qputenv("GST_TRACERS", R"(leaks(filters="GstElement"))");

using testmedia::waitFor;

// A looping file keeps no element of a finished pass alive; a MIDI file
// keeps its first pass's elements, synthesiser and all, for every pass.
struct LoopedFile {
  const char* format;
  bool sameElements;
};

void PrintTo(const LoopedFile& looped, std::ostream* os) { *os << looped.format; }

class LoopedLeaks : public ::testing::TestWithParam<LoopedFile> {};

TEST_P(LoopedLeaks, PassesLeaveNoElementBehind) {
  ASSERT_TRUE(kTracerOn);
  ASSERT_GE(gstchecks::LiveObjects(GST_TYPE_ELEMENT), 0) << "the leak tracer is not active";
  static const GQuark firstPass = g_quark_from_static_string("tunora-test-first-pass");
  MediaPlayer mp(MakeGstBackend("fakeaudiosink"));
  mp.SetLooping(true);
  int ends = 0;
  QObject::connect(&mp, &MediaPlayer::notified, [&] {
    ++ends;
    mp.Rewind();
    mp.Play();
  });
  for (const Format& f : testmedia::formats())
    if (qstrcmp(f.key, GetParam().format) == 0) mp.SetFileName(testmedia::path(f));
  mp.Open();
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return mp.Position() > 100; }, 10000));
  gstchecks::VisitLiveObjects(GST_TYPE_ELEMENT, [](gpointer element, GType) {
    g_object_set_qdata(G_OBJECT(element), firstPass, GINT_TO_POINTER(1));
  });
  // The pass before the one playing may still be let go of.
  ASSERT_TRUE(waitFor([&] { return ends == 1 && mp.Position() > 100; }, 20000));
  const int secondPassElements = gstchecks::LiveObjects(GST_TYPE_ELEMENT);
  ASSERT_TRUE(waitFor([&] { return ends == 3 && mp.Position() > 100; }, 20000));

  std::string later;
  const int elements = gstchecks::VisitLiveObjects(GST_TYPE_ELEMENT, [&](gpointer element, GType kind) {
    if (!g_object_get_qdata(G_OBJECT(element), firstPass))
      later += std::string(later.empty() ? "" : ", ") + g_type_name(kind);
  });
  EXPECT_EQ(elements, secondPassElements) << "elements of finished passes stay alive";
  if (GetParam().sameElements) {
    EXPECT_EQ(later, "") << "made for a later pass";
  }
}

INSTANTIATE_TEST_SUITE_P(Device, LoopedLeaks, ::testing::Values(LoopedFile{"wav16", false}, LoopedFile{"mid0", true}),
                         [](const auto& info) { return std::string(info.param.format); });

}  // namespace
