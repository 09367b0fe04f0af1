// Nothing of a closed file stays alive, as GStreamer's leak tracer sees it.
// Plays to a fake audio sink: no sound server.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"
#include "tests/media/gst_checks.h"
#include "tests/media/test_media.h"

using namespace platform;
using testmedia::Format;

namespace {

// The tracer must see every object from gst_init on, so this program turns it
// on before anything starts GStreamer. Only the kinds a file's playback makes
// are tracked (GStreamer's own registry lives until the process ends).
const bool kTracerOn = qputenv("GST_TRACERS", R"(leaks(filters="GstElement,GstPad,GstBus,GstMessage,GstSample,GstBuffer"))");

using testmedia::waitFor;

// What a closed file may leave behind: none of these.
void expectNothingAlive() {
  const std::pair<const char*, GType> kinds[] = {
      {"elements", GST_TYPE_ELEMENT}, {"pads", GST_TYPE_PAD},       {"buses", GST_TYPE_BUS},
      {"messages", GST_TYPE_MESSAGE}, {"samples", GST_TYPE_SAMPLE}, {"buffers", GST_TYPE_BUFFER}};
  for (const auto& [name, type] : kinds) {
    std::string alive;
    EXPECT_EQ(gstchecks::LiveObjects(type, &alive), 0) << name << " alive: " << alive;
  }
}

class Leaks : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kTracerOn);
    ASSERT_GE(gstchecks::LiveObjects(GST_TYPE_ELEMENT), 0) << "the leak tracer is not active";
  }
};

TEST_P(Leaks, OpenPlaySeekCloseCyclesLeaveNothingAlive) {
  QWidget panel;
  panel.resize(320, 240);
  {
    MediaPlayer mp(MakeGstBackend("fakeaudiosink"));
    mp.SetDisplay(&panel);
    mp.SetFileName(testmedia::path(GetParam()));
    for (int cycle = 0; cycle < 5; ++cycle) {
      mp.Open();
      mp.Play();
      ASSERT_TRUE(waitFor([&] { return mp.Position() > 100; }, 10000)) << "cycle " << cycle;
      mp.SetPosition(mp.Length() / 2);
      mp.Play();
      waitFor([] { return false; }, 50);
      mp.Close();
    }
    mp.Open();  // an open device is closed by the next Open
    mp.Open();
    mp.SetDisplay(nullptr);
  }
  waitFor([] { return false; }, 50);  // queued deliveries of the last frames
  expectNothingAlive();
}

INSTANTIATE_TEST_SUITE_P(Device, Leaks, ::testing::ValuesIn(testmedia::formats()),
                         [](const auto& info) { return std::string(info.param.key); });

// A looping file keeps no element of a finished pass alive; a MIDI file
// keeps its first pass's elements, synthesiser and all, for every pass.
struct LoopedFile {
  const char* format;
  bool sameElements;
};

void PrintTo(const LoopedFile& looped, std::ostream* os) { *os << looped.format; }

class LoopedLeaks : public ::testing::TestWithParam<LoopedFile> {};

TEST_P(LoopedLeaks, PassesLeaveNoElementBehind) {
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
  if (GetParam().sameElements) EXPECT_EQ(later, "") << "made for a later pass";
}

INSTANTIATE_TEST_SUITE_P(Device, LoopedLeaks, ::testing::Values(LoopedFile{"wav16", false}, LoopedFile{"mid0", true}),
                         [](const auto& info) { return std::string(info.param.format); });

}  // namespace
