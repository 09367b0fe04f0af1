// Files made to cost the player what it cannot afford: pictures too large to
// decode, a MIDI file of millions of chunks. Each is refused with the device
// error and its cause, at a bounded cost in memory and in time on the UI thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"
#include "tests/media/test_media.h"

using namespace platform;
using ::testing::HasSubstr;

namespace {

// ---- pictures too large ------------------------------------------------

struct Probe {
  QString outcome;  // "opened" or "refused <cause>"
  long peakKiB = -1;
};

// Plays `file` for `seconds` in a process of its own (tests/media/play_probe.cpp).
Probe playInOwnProcess(const QString& file, double seconds, bool loop) {
  QProcess probe;
  QStringList args{file, QString::number(seconds)};
  if (loop) args << "loop";
  probe.start(TUNORA_PLAY_PROBE, args);
  if (!probe.waitForFinished(120000) || probe.exitCode() != 0) {
    probe.kill();
    throw std::runtime_error("the probe failed: " + probe.readAllStandardError().toStdString());
  }
  Probe result;
  for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
    if (line.startsWith("opened") || line.startsWith("refused")) result.outcome = QString::fromUtf8(line);
    if (line.startsWith("peak ")) result.peakKiB = line.mid(5).toLong();
  }
  return result;
}

// One decoded picture of the file takes 143 MiB (YUV) and 381 MiB as the
// RGB the screen needs; the player with a small video takes about 60 MiB.
constexpr long kPeakBoundKiB = 150 * 1024;

struct HugeCase {
  const char* name;
  bool loop;
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class HugePictures : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugePictures, AreRefusedWithTheirSizeBeforeAnyIsDecoded) {
  const Probe probe = playInOwnProcess(testmedia::path(testmedia::hugePictureFormat()), 4, GetParam().loop);
  EXPECT_THAT(probe.outcome.toStdString(), HasSubstr("refused"));
  EXPECT_THAT(probe.outcome.toStdString(), HasSubstr("its pictures are 10000 x 10000"));
  ASSERT_GT(probe.peakKiB, 0);
  EXPECT_LT(probe.peakKiB, kPeakBoundKiB) << "peak resident size, KiB";
}

INSTANTIATE_TEST_SUITE_P(Device, HugePictures,
                         ::testing::Values(HugeCase{"PlayedOnce", false}, HugeCase{"Looped", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a MIDI file of many chunks ----------------------------------------

QByteArray be32(quint32 value) {
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char(value >> (8 * (3 - i)));
  return out;
}

// A playable MIDI file followed by `chunks` empty chunks of an unknown kind.
QString manyChunkMidi(const QString& dir, int chunks) {
  QByteArray bytes = testmedia::midiFile(0);
  const QByteArray empty = "XTra" + be32(0);
  bytes.reserve(bytes.size() + qsizetype(chunks) * empty.size());
  for (int i = 0; i < chunks; ++i) bytes += empty;
  const QString name = dir + QStringLiteral("/chunks%1.mid").arg(chunks);
  QFile f(name);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) throw std::runtime_error("cannot write");
  return name;
}

struct ChunkCase {
  const char* name;
  int chunks;
  const char* refusal;  // null: it opens
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class ManyChunks : public ::testing::TestWithParam<ChunkCase> {};

// The UI thread runs the Open: a timer ticking on it meanwhile shows how long
// it was held.
TEST_P(ManyChunks, AreWalkedOrRefusedWithoutHoldingTheUiThread) {
  const ChunkCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = manyChunkMidi(dir.path(), c.chunks);
  MediaPlayer mp(MakeGstBackend("fakeaudiosink"));
  mp.SetFileName(file);

  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, sinceTick.restart());
  });
  ticker.start();
  sinceTick.start();
  ASSERT_TRUE(testmedia::waitFor([&] { return longestGap > 0; }, 5000)) << "the timer does not tick";
  QString refusal;
  try {
    mp.Open();
  } catch (const EMCIDeviceError& e) {
    refusal = QString::fromUtf8(e.what());
  }
  // The first tick after the Open measures it.
  ASSERT_TRUE(testmedia::waitFor([&] { return sinceTick.elapsed() < 50; }, 5000)) << "the timer stopped";

  if (c.refusal) {
    EXPECT_THAT(refusal.toStdString(), HasSubstr(c.refusal));
    EXPECT_EQ(mp.Mode(), mpNotReady);
    // Refused from its chunk headers alone: the parser never sees it.
    EXPECT_LT(longestGap, 1000) << "ms the UI thread was held";
  } else {
    EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    EXPECT_EQ(mp.Length(), 2000);
    EXPECT_LT(longestGap, 4500) << "ms the UI thread was held";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Device, ManyChunks,
    ::testing::Values(ChunkCase{"AsManyAsTracksCanBe", 65000, nullptr},
                      ChunkCase{"FiveMillion", 5000000, "holds more than 65536 chunks"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
