// Nothing of a closed file stays alive, as GStreamer's leak tracer sees it.
// Plays to a fake audio sink: no sound server.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <chrono>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"
#include "tests/media/gst_checks.h"
#include "tests/media/stall_sink.h"
#include "tests/media/test_media.h"

using namespace platform;
using testmedia::Format;

namespace {

// The tracer must see every object from gst_init on, so this program turns it
// on before anything starts GStreamer. Only the kinds a file's playback makes
// are tracked (GStreamer's own registry lives until the process ends).
const bool kTracerOn = qputenv(
    "GST_TRACERS",
    R"(leaks(filters="GstElement,GstPad,GstBus,GstMessage,GstSample,GstBuffer,GstTagList");leaks(name=elements,filters="GstElement"))");

using testmedia::waitFor;

// What a closed file may leave behind: none of these.
void expectNothingAlive() {
  const std::pair<const char*, GType> kinds[] = {
      {"elements", GST_TYPE_ELEMENT}, {"pads", GST_TYPE_PAD},       {"buses", GST_TYPE_BUS},
      {"messages", GST_TYPE_MESSAGE}, {"samples", GST_TYPE_SAMPLE}, {"buffers", GST_TYPE_BUFFER},
      {"tag lists", GST_TYPE_TAG_LIST}};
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

// Every format, and a file with tags, which the device reads at each open.
std::vector<Format> formatsAndTagged() {
  std::vector<Format> all = testmedia::formats();
  all.push_back(testmedia::taggedFormat());
  return all;
}

INSTANTIATE_TEST_SUITE_P(Device, Leaks, ::testing::ValuesIn(formatsAndTagged()),
                         [](const auto& info) { return std::string(info.param.key); });

// What the device lets go of while its sound sink does not answer (a query
// left waiting, a pipeline given up on) is released once the sink answers.
struct Unanswered {
  const char* name;
  std::function<void(MediaPlayer&)> stall;
};

void PrintTo(const Unanswered& u, std::ostream* os) { *os << u.name; }

class WithStallSink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kTracerOn);
    stallsink::Register();
    stallsink::Reset();
    ASSERT_GE(gstchecks::LiveObjects(GST_TYPE_ELEMENT), 0) << "the leak tracer is not active";
  }
  void TearDown() override { stallsink::Reset(); }
};

class UnansweredLeaks : public WithStallSink, public ::testing::WithParamInterface<Unanswered> {};

TEST_P(UnansweredLeaks, EverythingIsReleasedOnceTheSinkAnswers) {
  using namespace std::chrono_literals;
  QWidget panel;
  panel.resize(320, 240);
  {
    MediaPlayer mp(MakeGstBackend(stallsink::kName));
    mp.SetDisplay(&panel);
    mp.SetFileName(testmedia::path(testmedia::longFormat()));
    mp.Open();
    mp.Play();
    ASSERT_TRUE(waitFor([&] { return mp.Position() > 200; }, 10000));
    GetParam().stall(mp);
    mp.Close();
    mp.SetDisplay(nullptr);
  }
  ASSERT_TRUE(waitFor([] { return stallsink::LiveSinks() == 0; }, 15000)) << "the pipeline was not released";
  waitFor([] { return false; }, 50);  // queued deliveries of the last frames
  expectNothingAlive();
}

INSTANTIATE_TEST_SUITE_P(
    Device, UnansweredLeaks,
    ::testing::Values(Unanswered{"PositionQueryLeftWaiting",
                                 [](MediaPlayer& mp) {
                                   stallsink::StallClock(std::chrono::milliseconds(2000));
                                   mp.Position();
                                 }},
                      Unanswered{"PipelineGivenUp",
                                 [](MediaPlayer&) { stallsink::StallStateChanges(std::chrono::milliseconds(3500)); }},
                      Unanswered{"SeekGivenUp",
                                 [](MediaPlayer& mp) {
                                   stallsink::StallPreroll(std::chrono::milliseconds(4000));
                                   mp.SetPosition(mp.Length() / 2);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Opens that fail midway: a sink that does not preroll (the pipeline is
// taken down on a thread of its own), pictures beyond the device's limit
// (the decoder stopped at its first caps).
struct FailedOpen {
  const char* name;
  const Format& (*format)();
  std::chrono::milliseconds prerollStall;
};

void PrintTo(const FailedOpen& f, std::ostream* os) { *os << f.name; }

class FailedOpenLeaks : public WithStallSink, public ::testing::WithParamInterface<FailedOpen> {};

TEST_P(FailedOpenLeaks, LeaveNothingAliveOnceTheSinkAnswers) {
  QWidget panel;
  panel.resize(320, 240);
  {
    MediaPlayer mp(MakeGstBackend(stallsink::kName));
    mp.SetDisplay(&panel);
    mp.SetFileName(testmedia::path(GetParam().format()));
    stallsink::StallPreroll(GetParam().prerollStall);
    EXPECT_THROW(mp.Open(), EMCIDeviceError);
    mp.SetDisplay(nullptr);
  }
  ASSERT_TRUE(waitFor([] { return stallsink::LiveSinks() == 0; }, 10000)) << "the pipeline was not released";
  waitFor([] { return false; }, 50);
  expectNothingAlive();
}

INSTANTIATE_TEST_SUITE_P(Device, FailedOpenLeaks,
                         ::testing::Values(FailedOpen{"NotPrerolled", &testmedia::longFormat, std::chrono::seconds(12)},
                                           FailedOpen{"HugePictures", &testmedia::hugePictureFormat,
                                                      std::chrono::milliseconds(0)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A looping file keeps no element of a finished pass alive; a sound file
// keeps its first pass's elements, a MIDI file's synthesiser among them.
class LoopedLeaks : public ::testing::TestWithParam<const char*> {};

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
    if (qstrcmp(f.key, GetParam()) == 0) mp.SetFileName(testmedia::path(f));
  mp.Open();
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return mp.Position() > 100; }, 10000));
  gstchecks::VisitLiveObjects(GST_TYPE_ELEMENT, [](gpointer element, GType) {
    g_object_set_qdata(G_OBJECT(element), firstPass, GINT_TO_POINTER(1));
  });
  // The pass before the one playing may still be let go of.
  ASSERT_TRUE(waitFor([&] { return ends == 1 && mp.Position() > 100; }, 20000));
  const int secondPassElements = gstchecks::VisitLiveObjects(GST_TYPE_ELEMENT, [](gpointer, GType) {});
  ASSERT_TRUE(waitFor([&] { return ends == 3 && mp.Position() > 100; }, 20000));

  std::string later;
  const int elements = gstchecks::VisitLiveObjects(GST_TYPE_ELEMENT, [&](gpointer element, GType kind) {
    if (!g_object_get_qdata(G_OBJECT(element), firstPass))
      later += std::string(later.empty() ? "" : ", ") + g_type_name(kind);
  });
  EXPECT_EQ(elements, secondPassElements) << "elements of finished passes stay alive";
  EXPECT_EQ(later, "") << "made for a later pass";
}

INSTANTIATE_TEST_SUITE_P(Device, LoopedLeaks, ::testing::Values("wav16", "mid0"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
