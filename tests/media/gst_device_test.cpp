// What only the real media layer can show: the picture really painted, the
// sound really reaching the sound server, and every kind of bad input
// refused with a device error, quickly, leaving nothing open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtEndian>
#include <functional>
#include <optional>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"
#include "platform/media/video_surface.h"
#include "tests/media/test_media.h"
#include "tests/support/sound_server.h"

using namespace platform;
using testmedia::Format;
using ::testing::HasSubstr;

namespace {

using testmedia::waitFor;

const Format& format(const char* key) {
  for (const Format& f : testmedia::formats())
    if (qstrcmp(f.key, key) == 0) return f;
  throw std::logic_error(key);
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    qputenv(name, value);
  }
  ~ScopedEnv() { old_ ? qputenv(name_, *old_) : qunsetenv(name_); }

 private:
  const char* name_;
  std::optional<QByteArray> old_;
};

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// ---- the picture -------------------------------------------------------

class Picture : public ::testing::TestWithParam<Format> {};

TEST_P(Picture, IsPaintedInTheDisplayRectAndScaledToIt) {
  QWidget panel;
  panel.resize(640, 480);
  panel.setStyleSheet("background: white");
  panel.show();
  MediaPlayer mp(MakeGstBackend("fakeaudiosink"));
  mp.SetDisplay(&panel);
  mp.SetFileName(testmedia::path(GetParam()));
  mp.Open();
  auto* surface = panel.findChild<VideoSurface*>();
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(waitFor([&] { return !surface->frame().isNull(); }, 5000)) << "no frame after open";

  const QColor colour(QRgb(testmedia::kColour));
  QImage shot = panel.grab().toImage();
  EXPECT_TRUE(near(shot.pixelColor(160, 120), colour, 24)) << shot.pixelColor(160, 120).name().toStdString();
  EXPECT_FALSE(near(shot.pixelColor(600, 440), colour, 24)) << "natural size: the picture ends at 320x240";

  mp.SetDisplayRect({0, 0, 640, 480});
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return mp.Position() > 500; }, 10000));
  shot = panel.grab().toImage();
  EXPECT_TRUE(near(shot.pixelColor(600, 440), colour, 24)) << shot.pixelColor(600, 440).name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Device, Picture, ::testing::Values(format("avi"), format("mpg"), format("mov")),
                         [](const auto& info) { return std::string(info.param.key); });

// The natural size is the shown size: stored width times pixel aspect ratio.
TEST(NaturalSize, AppliesThePixelAspectRatio) {
  MediaPlayer mp(MakeGstBackend("fakeaudiosink"));
  mp.SetFileName(testmedia::path(testmedia::wideFormat()));
  mp.Open();
  EXPECT_EQ(mp.DisplayRect(), (TRect{0, 0, 640, 240}));
}

// A null sink of the case's own (TUNORA_SINK names it while the object
// lives), so that cases side by side do not hear each other. A reader on its
// monitor holds the sink's latency at 5 ms, as the recordings that measure
// gaps of milliseconds need.
class PrivateSink {
 public:
  PrivateSink() : oldSink_(qgetenv("TUNORA_SINK")) {}
  ~PrivateSink() {
    reader_.kill();
    reader_.waitForFinished(5000);
    qputenv("TUNORA_SINK", oldSink_);
  }
  bool start() {
    if (!server_.start()) return false;
    qputenv("TUNORA_SINK", testsupport::PrivateSoundServer::kSink);
    reader_.setStandardOutputFile(QProcess::nullDevice());
    reader_.start("parec", {"-d", QString(testsupport::PrivateSoundServer::kSink) + ".monitor", "--latency-msec=5"});
    return reader_.waitForStarted(5000);
  }

 private:
  QByteArray oldSink_;
  testsupport::PrivateSoundServer server_;
  QProcess reader_;
};

// Cases that listen on the null sink's monitor.
template <class Param>
class SinkTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override { ASSERT_TRUE(sink_.start()) << "no private PulseAudio server"; }

 private:
  PrivateSink sink_;
};

// Starts parec on the null sink's monitor and returns once it records: its
// first data has come. Connecting takes a few hundred ms on a busy machine;
// what sounds before that is not in the recording.
bool startRecorder(QProcess& parec, const QString& rate) {
  parec.start("parec", {"-d", qgetenv("TUNORA_SINK") + ".monitor", "--raw", "--format=s16le", "--channels=1",
                        "--rate=" + rate, "--latency-msec=5"});
  return parec.waitForStarted(5000) && parec.waitForReadyRead(10000);
}

// ---- the sound ---------------------------------------------------------

class Sound : public SinkTest<Format> {};

// Records the null sink's monitor while the file plays to its end.
TEST_P(Sound, ReachesTheSoundServer) {
  QProcess parec;
  ASSERT_TRUE(startRecorder(parec, "22050"));

  MediaPlayer mp(MakeGstBackend());
  int notes = 0;
  QObject::connect(&mp, &MediaPlayer::notified, [&] { ++notes; });
  mp.SetFileName(testmedia::path(GetParam()));
  mp.Open();
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return notes > 0; }, 15000));
  waitFor([] { return false; }, 300);  // the tail still in the server's buffers
  parec.terminate();
  parec.waitForFinished(5000);

  const QByteArray pcm = parec.readAllStandardOutput();
  const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
  int peak = 0;
  for (qsizetype i = 0; i < pcm.size() / 2; ++i) peak = std::max(peak, std::abs(int(samples[i])));
  EXPECT_GT(pcm.size(), 22050) << "recorded less than half a second";
  EXPECT_GT(peak, 300) << "silence on the sound server";
}

INSTANTIATE_TEST_SUITE_P(Device, Sound,
                         ::testing::Values(format("wav8"), format("wav16"), format("mid0"), format("mid1")),
                         [](const auto& info) { return std::string(info.param.key); });

// ---- the end ------------------------------------------------------------

// Paused with the position already at the end (the end of the stream still
// to come from the pipeline): the resume must still report the end.
TEST(DeviceEnd, PausedAtTheVeryEndTheResumeReportsTheEnd) {
  MediaPlayer mp(MakeGstBackend("fakeaudiosink"));
  int notes = 0;
  QObject::connect(&mp, &MediaPlayer::notified, [&] { ++notes; });
  mp.SetFileName(testmedia::path(format("wav16")));
  mp.Open();
  mp.Play();
  QElapsedTimer clock;
  clock.start();
  while (mp.Position() < mp.Length() && clock.elapsed() < 15000) QThread::msleep(1);  // no events handled
  mp.Pause();
  ASSERT_TRUE(waitFor([&] { return notes == 1; }, 1000)) << "the Play that Pause ended reports";
  mp.Pause();
  ASSERT_TRUE(waitFor([&] { return notes == 2; }, 5000)) << "the resume reports its end";
  EXPECT_EQ(mp.Mode(), mpStopped);
  EXPECT_EQ(mp.Position(), mp.Length());
}

// The sink that tests without a sound server choose keeps real time, so
// timing checks stay meaningful (a sink that does not sync ends at once).
TEST(DeviceEnd, FakeAudioSinkPlaysInRealTime) {
  MediaPlayer mp(MakeGstBackend("fakeaudiosink"));
  int notes = 0;
  QObject::connect(&mp, &MediaPlayer::notified, [&] { ++notes; });
  mp.SetFileName(testmedia::path(format("wav16")));
  mp.Open();
  QElapsedTimer clock;
  clock.start();
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return notes > 0; }, 15000));
  EXPECT_GE(clock.elapsed(), mp.Length() - 50);
  EXPECT_EQ(mp.Position(), mp.Length());
}

// ---- the loop seam ------------------------------------------------------

// Records the null sink's monitor (44.1 kHz mono) from construction on.
class MonitorRecording {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kQuiet = 16;  // |sample| at or below this is silence

  MonitorRecording() : recording_(startRecorder(parec_, QString::number(kRate))) {}
  ~MonitorRecording() { finish(); }
  bool running() const { return recording_ && parec_.state() == QProcess::Running; }

  const QByteArray& finish() {
    if (parec_.state() != QProcess::NotRunning) {
      parec_.terminate();
      parec_.waitForFinished(5000);
      pcm_ += parec_.readAllStandardOutput();
    }
    return pcm_;
  }
  std::vector<qint16> samples() {
    finish();
    const auto* data = reinterpret_cast<const qint16*>(pcm_.constData());
    return {data, data + pcm_.size() / 2};
  }

 private:
  QProcess parec_;
  bool recording_;
  QByteArray pcm_;
};

// What is heard where one pass gives way to the next, against the file's
// own sound. Positions count in the file's time from the first sound: a
// silence elsewhere (a busy machine's underrun) puts the later passes back
// by its length, and is not the seams'.
struct Seams {
  double longestGapMs = 0;  // the longest silence at a seam
  int largestStep = 0;      // the largest change from one sample to the next at a seam
  int ownStep = 0;          // ... within the first pass, away from its ends
};

Seams listenAtSeams(const std::vector<qint16>& pcm, qint64 lengthMs) {
  constexpr qsizetype kWindow = 30 * MonitorRecording::kRate / 1000;
  const qsizetype pass = lengthMs * MonitorRecording::kRate / 1000;
  const auto loud = [](qint16 x) { return std::abs(int(x)) > MonitorRecording::kQuiet; };
  const auto first = std::find_if(pcm.begin(), pcm.end(), loud);
  const auto last = std::find_if(pcm.rbegin(), pcm.rend(), loud).base();
  const auto atSeam = [&](qsizetype at) { return at > kWindow && std::min(at % pass, pass - at % pass) <= kWindow; };
  Seams seams;
  qsizetype shift = 0, run = 0, longest = 0;
  for (auto it = first; it + 1 < last; ++it) {
    const qsizetype at = (it - first) - shift;  // in the file's time
    const int step = std::abs(int(it[1]) - int(it[0]));
    if (atSeam(at)) seams.largestStep = std::max(seams.largestStep, step);
    else if (at > kWindow && at < pass - kWindow) seams.ownStep = std::max(seams.ownStep, step);
    if (!loud(*it)) {
      ++run;
      continue;
    }
    if (atSeam(at - run)) longest = std::max(longest, run);
    else shift += run;
    run = 0;
  }
  seams.longestGapMs = 1000.0 * longest / MonitorRecording::kRate;
  return seams;
}

int peakOf(const std::vector<qint16>& pcm) {
  int peak = 0;
  for (qint16 x : pcm) peak = std::max(peak, std::abs(int(x)));
  return peak;
}

// What the monitor hears over the next `ms`.
int peakOverNext(int ms) {
  MonitorRecording rec;
  EXPECT_TRUE(rec.running()) << "the monitor cannot be recorded";
  waitFor([] { return false; }, ms);
  const std::vector<qint16> pcm = rec.samples();
  EXPECT_GT(pcm.size(), size_t(ms / 2 * MonitorRecording::kRate / 1000)) << "the monitor was not recorded";
  return peakOf(pcm);
}

// A caller that loops as the player does, until it has seen `passes` end
// reports: on the report Rewind + Play, or, when its poll sees the end
// first, Play alone (which starts again from the beginning). It states that
// it loops, and that it no longer does before the last end.
struct LoopingCaller {
  MediaPlayer& mp;
  int passes;
  bool pollFirst;
  int ends = 0;
  std::vector<qint64> positionsAtEnd;
  void operator()() {
    ++ends;
    positionsAtEnd.push_back(mp.Position());
    EXPECT_EQ(mp.Mode(), mpStopped) << "end " << ends;
    if (ends == passes - 1) mp.SetLooping(false);
    if (ends < passes) {
      if (!pollFirst) mp.Rewind();
      mp.Play();
    }
  }
};


class LoopSeam : public SinkTest<std::tuple<Format, bool>> {};

// The sound runs to the file's last sample: silence at a seam, the first
// one included, is the seam's; so is a step from one sample to the next
// much larger than any within the first pass.
TEST_P(LoopSeam, ALoopingCallerHearsNoGapAndOneEndPerPass) {
  MonitorRecording rec;
  ASSERT_TRUE(rec.running());
  MediaPlayer mp(MakeGstBackend());
  LoopingCaller caller{mp, 4, std::get<1>(GetParam()), 0, {}};
  QObject::connect(&mp, &MediaPlayer::notified, [&] { caller(); });
  mp.SetFileName(testmedia::path(std::get<0>(GetParam())));
  mp.Open();
  mp.SetLooping(true);
  mp.Play();
  // The first pass counts up to its end, also while the next waits at the sink.
  qint64 highest = 0, lastBeforeEnd = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        if (caller.ends == 0) {
          lastBeforeEnd = mp.Position();
          EXPECT_GE(lastBeforeEnd, highest) << "the position went back before the end";
          highest = std::max(highest, lastBeforeEnd);
        }
        return caller.ends == 1;
      },
      15000));
  EXPECT_GE(lastBeforeEnd, mp.Length() - 100) << "the position stopped short of the end";
  ASSERT_TRUE(waitFor([&] { return caller.ends == 2; }, 15000));
  waitFor([&] { return mp.Position() > 300; }, 5000);
  EXPECT_EQ(mp.Mode(), mpPlaying);
  EXPECT_THAT(mp.Position(), ::testing::AllOf(::testing::Gt(200), ::testing::Lt(1500))) << "follows the new pass";
  ASSERT_TRUE(waitFor([&] { return caller.ends == 4; }, 15000));
  waitFor([] { return false; }, 500);  // no further pass, no further report
  EXPECT_EQ(caller.ends, 4);
  EXPECT_EQ(caller.positionsAtEnd, std::vector<qint64>(4, mp.Length()));
  EXPECT_EQ(mp.Mode(), mpStopped);
  EXPECT_EQ(mp.Position(), mp.Length());

  const std::vector<qint16> pcm = rec.samples();
  EXPECT_GT(pcm.size(), size_t(3.5 * MonitorRecording::kRate)) << "recorded less than the passes";
  const Seams seams = listenAtSeams(pcm, mp.Length());
  EXPECT_LE(seams.longestGapMs, 5.0) << "every seam, the first included";
  EXPECT_LE(seams.largestStep, 1.5 * seams.ownStep) << "a seam clicks";
}

INSTANTIATE_TEST_SUITE_P(Device, LoopSeam,
                         ::testing::Combine(::testing::Values(format("wav16"), format("mid0"), testmedia::sustainedFormat()),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).key) +
                                  (std::get<1>(info.param) ? "_PlayAlone" : "_RewindPlay");
                         });

// What the caller does on the end report of a pass that followed a seam.
struct LoopExit {
  const char* name;
  std::function<void(MediaPlayer&)> act;
  std::function<qint64(MediaPlayer&)> position;  // where the device then stands
};

void PrintTo(const LoopExit& exit, std::ostream* os) { *os << exit.name; }

class LoopExitTest : public SinkTest<std::tuple<Format, LoopExit>> {};

// The pass after the second seam already sounds when the looping caller
// answers the end report otherwise: it stops within a short bound, the
// device halted as the command (or the end) leaves it, and nothing more is
// reported.
TEST_P(LoopExitTest, StopsTheNextPassAndLeavesTheDeviceAsTheCommandSays) {
  const LoopExit& exit = std::get<1>(GetParam());
  MediaPlayer mp(MakeGstBackend());
  mp.SetLooping(true);
  int ends = 0;
  QObject::connect(&mp, &MediaPlayer::notified, [&] {
    if (++ends == 1) {
      mp.Rewind();
      mp.Play();
    } else if (ends == 2) {
      exit.act(mp);
    }
  });
  mp.SetFileName(testmedia::path(std::get<0>(GetParam())));
  mp.Open();
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return ends == 2; }, 15000));
  waitFor([] { return false; }, 300);  // the bound, and the sound server's buffer
  EXPECT_EQ(mp.Mode(), mpStopped);
  EXPECT_EQ(mp.Position(), exit.position(mp));
  EXPECT_LE(peakOverNext(500), MonitorRecording::kQuiet) << "the next pass goes on sounding";
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(mp.Position(), exit.position(mp));

  mp.Play();  // the device still plays, from where it stands (the start, at the end)
  ASSERT_TRUE(waitFor([&] { return mp.Position() > 100; }, 5000))
      << "mode " << mp.Mode() << ", position " << mp.Position() << ", " << ends << " end reports";
  EXPECT_LT(mp.Position(), exit.position(mp) % mp.Length() + 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Device, LoopExitTest,
    ::testing::Combine(
        ::testing::Values(format("wav16"), format("mid0")),
        ::testing::Values(LoopExit{"Nothing", [](MediaPlayer&) {}, [](MediaPlayer& mp) { return mp.Length(); }},
                      LoopExit{"Stop", [](MediaPlayer& mp) { mp.Stop(); }, [](MediaPlayer& mp) { return mp.Length(); }},
                      LoopExit{"LoopingOff", [](MediaPlayer& mp) { mp.SetLooping(false); },
                               [](MediaPlayer& mp) { return mp.Length(); }},
                      LoopExit{"Seek", [](MediaPlayer& mp) { mp.SetPosition(700); }, [](MediaPlayer&) { return qint64(700); }},
                      LoopExit{"RewindThenStop", [](MediaPlayer& mp) { mp.Rewind(); mp.Stop(); },
                               [](MediaPlayer&) { return qint64(0); }},
                      LoopExit{"Open", [](MediaPlayer& mp) { mp.Open(); }, [](MediaPlayer&) { return qint64(0); }})),
    [](const auto& info) { return std::string(std::get<0>(info.param).key) + "_" + std::get<1>(info.param).name; });

// A caller that stops looping in the middle of a pass, after a command:
// the pass then ends for good, with one report for the command and one for
// the end, and silence after it, also when the next pass had been queued.
struct LoopBreak {
  const char* name;
  qint64 at;  // position in the looping pass where the caller acts
  std::function<void(MediaPlayer&)> act;
};

void PrintTo(const LoopBreak& loopBreak, std::ostream* os) { *os << loopBreak.name; }

class LoopBreakTest : public SinkTest<std::tuple<Format, LoopBreak>> {};

TEST_P(LoopBreakTest, EndsThePassForGood) {
  MediaPlayer mp(MakeGstBackend());
  mp.SetLooping(true);
  int ends = 0;
  QObject::connect(&mp, &MediaPlayer::notified, [&] {
    if (++ends == 1) {
      mp.Rewind();
      mp.Play();
    }
  });
  mp.SetFileName(testmedia::path(std::get<0>(GetParam())));
  mp.Open();
  mp.Play();
  const LoopBreak& loopBreak = std::get<1>(GetParam());
  ASSERT_TRUE(waitFor([&] { return ends == 1 && mp.Position() >= loopBreak.at; }, 15000));
  loopBreak.act(mp);
  ASSERT_TRUE(waitFor([&] { return ends == 3; }, 5000)) << "the command's report and the end's";
  waitFor([] { return false; }, 300);
  EXPECT_EQ(mp.Mode(), mpStopped);
  EXPECT_EQ(mp.Position(), mp.Length());
  EXPECT_LE(peakOverNext(500), MonitorRecording::kQuiet);
  EXPECT_EQ(ends, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Device, LoopBreakTest,
    ::testing::Combine(::testing::Values(format("wav16"), format("mid0")), ::testing::Values(LoopBreak{"SeekThenPlay", 300,
                                [](MediaPlayer& mp) {
                                  mp.SetPosition(1200);
                                  EXPECT_EQ(mp.Position(), 1200);
                                  EXPECT_EQ(mp.Mode(), mpStopped);
                                  mp.SetLooping(false);
                                  mp.Play();
                                }},
                      // Late in the pass, when the next one is already queued.
                      LoopBreak{"PauseAndResumeNearTheEnd", 1850,
                                [](MediaPlayer& mp) {
                                  mp.Pause();
                                  EXPECT_EQ(mp.Mode(), mpPaused);
                                  mp.SetLooping(false);
                                  waitFor([] { return false; }, 200);
                                  mp.Pause();
                                }})),
    [](const auto& info) { return std::string(std::get<0>(info.param).key) + "_" + std::get<1>(info.param).name; });

// A file its caller does not loop, played again after its end (Play, which
// rewinds, then Replay: Rewind + Play): each play sounds the file once, and
// nothing of it follows its end.
class NotLooped : public SinkTest<Format> {};

// From the first to the last sound of a recording, in ms.
double soundingMs(const std::vector<qint16>& pcm) {
  const auto loud = [](qint16 x) { return std::abs(int(x)) > MonitorRecording::kQuiet; };
  const auto first = std::find_if(pcm.begin(), pcm.end(), loud);
  const auto last = std::find_if(pcm.rbegin(), pcm.rend(), loud).base();
  return first < last ? 1000.0 * (last - first) / MonitorRecording::kRate : 0;
}

TEST_P(NotLooped, SoundsOncePerPlayAndIsSilentAfterItsEnd) {
  MediaPlayer mp(MakeGstBackend());
  int ends = 0;
  QObject::connect(&mp, &MediaPlayer::notified, [&] { ++ends; });
  mp.SetFileName(testmedia::path(GetParam()));
  mp.Open();
  const std::function<void()> plays[] = {[&] { mp.Play(); }, [&] { mp.Play(); }, [&] { mp.Rewind(); mp.Play(); }};
  for (const auto& play : plays) {
    MonitorRecording rec;
    ASSERT_TRUE(rec.running());
    const int before = ends;
    play();
    ASSERT_TRUE(waitFor([&] { return ends > before; }, 15000));
    EXPECT_EQ(mp.Position(), mp.Length());
    waitFor([] { return false; }, 1800);  // played again 2 s after its end
    const std::vector<qint16> pcm = rec.samples();
    EXPECT_GT(soundingMs(pcm), mp.Length() - 100.0) << "play " << ends << " was not heard";
    EXPECT_LE(soundingMs(pcm), mp.Length() + 30.0) << "sound after end " << ends;
  }
}

INSTANTIATE_TEST_SUITE_P(Device, NotLooped, ::testing::Values(format("wav16"), format("mid0")),
                         [](const auto& info) { return std::string(info.param.key); });

// ---- bad input ---------------------------------------------------------

struct BadInput {
  const char* name;
  const char* expected;  // part of the device error's text
  // Makes the file (and whatever else the case needs) in `dir`; returns its name.
  std::function<QString(const QString& dir)> make;
  const char* audioSink = "fakeaudiosink";
  std::vector<std::pair<const char*, QByteArray>> env = {};
  int runs = 1;  // files that crash or hang parsers are tried many times
};

void PrintTo(const BadInput& bad, std::ostream* os) { *os << bad.name; }

QString write(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) throw std::runtime_error("cannot write");
  return name;
}

QByteArray head(const char* key, qint64 bytes) {
  QFile f(testmedia::path(format(key)));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read");
  return f.read(bytes);
}

const std::vector<BadInput>& badInputs() {
  static const std::vector<BadInput> cases{
      {"Missing", "does not exist", [](const QString& d) { return d + "/missing.wav"; }},
      {"Directory", "folder", [](const QString& d) { QDir(d).mkdir("clip.avi"); return d + "/clip.avi"; }},
      {"Fifo", "not a regular file",
       [](const QString& d) { mkfifo(QFile::encodeName(d + "/pipe.wav").constData(), 0600); return d + "/pipe.wav"; }},
      {"Unreadable", "cannot be read",
       [](const QString& d) {
         const QString f = write(d + "/locked.wav", head("wav16", 1 << 20));
         chmod(QFile::encodeName(f).constData(), 0);
         return f;
       }},
      {"Empty", "empty", [](const QString& d) { return write(d + "/empty.wav", {}); }},
      // Text behind a RIFF header.
      {"CorruptWav", "not a media file",
       [](const QString& d) { return write(d + "/noise.wav", "RIFF" + QByteArray(4000, '\x5a')); }},
      {"CorruptMidi", "not a media file: its chunk at byte 0 claims 2139062143 bytes",
       [](const QString& d) { return write(d + "/noise.mid", "MThd" + QByteArray(200, '\x7f')); }},
      // Cut off inside its headers: no stream to play.
      {"TruncatedAvi", "Could not demultiplex stream",
       [](const QString& d) { return write(d + "/cut.avi", head("avi", 300)); }},
      // A track length of 0xFFFFFFFF crashes or hangs GStreamer's MIDI parser.
      {"MidiTrackLengthFFFFFFFF", "not a media file: its chunk at byte 14 claims 4294967295 bytes",
       [](const QString& d) {
         QByteArray midi = testmedia::midiFile(0);
         midi.replace(18, 4, QByteArray(4, '\xff'));
         return write(d + "/endless.mid", midi);
       },
       "fakeaudiosink", {}, 20},
      {"Unsupported", "not a media file",
       [](const QString& d) { return write(d + "/notes.mov", "just some text, not a movie\n"); }},
      {"MidiWithoutSoundfont", "soundfont",
       [](const QString& d) { return write(d + "/tune.mid", testmedia::midiFile(0)); },
       "fakeaudiosink",
       {{"XDG_DATA_HOME", "/nonexistent/home"}, {"XDG_DATA_DIRS", "/nonexistent/data"}}},
      {"NoAudioOutput", "no audio output",
       [](const QString&) { return testmedia::path(format("wav16")); },
       "autoaudiosink",
       {{"PULSE_SERVER", "unix:/nonexistent/pulse"}, {"ALSA_CONFIG_PATH", "/nonexistent/alsa.conf"}}},
  };
  return cases;
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, RaisesTheDeviceErrorQuicklyAndLeavesNothingOpen) {
  const BadInput& bad = GetParam();
  if (qstrcmp(bad.name, "Unreadable") == 0 && geteuid() == 0)
    GTEST_SKIP() << "root reads every file: an unreadable file cannot be made";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = bad.make(dir.path());
  MediaPlayer mp(MakeGstBackend(bad.audioSink));
  int notes = 0;
  QObject::connect(&mp, &MediaPlayer::notified, [&] { ++notes; });
  mp.SetFileName(file);
  for (int run = 0; run < bad.runs; ++run) {
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [name, value] : bad.env) env.push_back(std::make_unique<ScopedEnv>(name, value));
    mp.SetNotify(true);
    QElapsedTimer clock;
    clock.start();
    try {
      mp.Open();
      ADD_FAILURE() << "opened";
    } catch (const EMCIDeviceError& e) {
      EXPECT_THAT(e.what(), HasSubstr(file.toStdString()));
      EXPECT_THAT(e.what(), HasSubstr(bad.expected));
    }
    // Detected, not timed out: the open gives up only after 10 s.
    EXPECT_LT(clock.elapsed(), 4500);
    EXPECT_EQ(mp.Mode(), mpNotReady);
    EXPECT_THROW(mp.Length(), EMCIDeviceError);
    QCoreApplication::processEvents();
    EXPECT_EQ(notes, run + 1) << "the failed Open reports, as Notify asked";
  }

  // The same device still opens and plays a good file.
  mp.SetFileName(testmedia::path(format("wav16")));
  mp.Open();
  mp.Play();
  EXPECT_TRUE(waitFor([&] { return mp.Position() > 100; }, 10000));
}

// Without a sound output a file without sound still plays.
TEST(NoAudioOutput, AVideoWithoutSoundStillOpensAndPlays) {
  ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pulse");
  ScopedEnv alsa("ALSA_CONFIG_PATH", "/nonexistent/alsa.conf");
  MediaPlayer mp(MakeGstBackend("autoaudiosink"));
  mp.SetFileName(testmedia::path(format("mute")));
  ASSERT_NO_THROW(mp.Open());
  EXPECT_EQ(mp.DisplayRect(), (TRect{0, 0, 320, 240}));
  mp.Play();
  EXPECT_TRUE(waitFor([&] { return mp.Position() > 100; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Device, BadInputTest, ::testing::ValuesIn(badInputs()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- RIFF sizes beyond the file -----------------------------------------

// What ffmpeg writes to a pipe: a WAV that cannot go back to fill in its
// sizes claims 0xFFFFFFFF bytes.
QByteArray pipedWav() {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=d=2", "-f", "wav", "-"});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) throw std::runtime_error("ffmpeg failed");
  return ffmpeg.readAllStandardOutput();
}

qint64 sizeOf(const char* key) { return QFileInfo(testmedia::path(format(key))).size(); }

struct Overlong {
  const char* name;
  std::function<QByteArray()> bytes;
  const char* extension;
  qint64 lengthMs;  // what the bytes hold
  QSize video;
};

void PrintTo(const Overlong& o, std::ostream* os) { *os << o.name; }

const std::vector<Overlong>& overlongFiles() {
  static const std::vector<Overlong> cases{
      {"PipedWav", pipedWav, "wav", 2000, {}},
      {"WavSizeLie",
       [] {
         QByteArray wav = head("wav16", sizeOf("wav16"));
         wav.replace(4, 4, QByteArray::fromHex("f0ffff7f"));
         return wav;
       },
       "wav", 2000, {}},
      {"WavCutBy8Bytes", [] { return head("wav16", sizeOf("wav16") - 8); }, "wav", 2000, {}},
      {"WavCutToAQuarter", [] { return head("wav16", sizeOf("wav16") / 4); }, "wav", 500, {}},
      {"AviCutBy8Bytes", [] { return head("avi", sizeOf("avi") - 8); }, "avi", 2000, {320, 240}},
      {"AviCutToHalf", [] { return head("avi", sizeOf("avi") / 2); }, "avi", 1000, {320, 240}},
      {"AviCutToAQuarter", [] { return head("avi", sizeOf("avi") / 4); }, "avi", 500, {320, 240}},
  };
  return cases;
}

class OverlongRiff : public ::testing::TestWithParam<Overlong> {};

// A RIFF size larger than the file means "up to the end of the file": the
// file opens with the length its bytes hold and plays to its end.
TEST_P(OverlongRiff, OpensAndPlaysToTheEndOfTheFile) {
  const Overlong& o = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray bytes = o.bytes();
  const quint32 claim = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + 4);
  ASSERT_GT(claim, quint32(bytes.size() - 8)) << "the fixture claims more than it holds";
  MediaPlayer mp(MakeGstBackend("fakeaudiosink"));
  int ends = 0;
  QObject::connect(&mp, &MediaPlayer::notified, [&] { ++ends; });
  mp.SetFileName(write(dir.filePath(QStringLiteral("file.%1").arg(o.extension)), bytes));
  ASSERT_NO_THROW(mp.Open());
  EXPECT_NEAR(double(mp.Length()), double(o.lengthMs), 0.15 * double(o.lengthMs));
  if (!o.video.isEmpty()) {
    EXPECT_EQ(mp.DisplayRect(), (TRect{0, 0, o.video.width(), o.video.height()}));
  }
  mp.SetNotify(true);
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return ends > 0; }, 15000)) << "never reached its end";
  EXPECT_EQ(mp.Mode(), mpStopped);
  EXPECT_EQ(mp.Position(), mp.Length());
}

INSTANTIATE_TEST_SUITE_P(Device, OverlongRiff, ::testing::ValuesIn(overlongFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Sought while halted for a while, the file plays on from the place sought at
// once, not after as long a silence as it was halted.
TEST(DeviceSeek, WhileHaltedPlaysOnAtOnce) {
  PrivateSink sink;
  ASSERT_TRUE(sink.start()) << "no private PulseAudio server";
  MediaPlayer mp(MakeGstBackend());
  mp.SetFileName(testmedia::path(format("wav16")));
  mp.Open();
  mp.Play();
  ASSERT_TRUE(waitFor([&] { return mp.Position() > 200; }, 5000));
  mp.Pause();
  waitFor([] { return false; }, 1500);
  mp.SetPosition(500);
  MonitorRecording rec;
  ASSERT_TRUE(rec.running());
  mp.Play();
  EXPECT_TRUE(waitFor([&] { return mp.Position() > 700; }, 1000)) << "position " << mp.Position();
  const std::vector<qint16> pcm = rec.samples();
  EXPECT_GT(peakOf(pcm), MonitorRecording::kQuiet) << "silent after the seek";
}
