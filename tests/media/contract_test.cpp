// The device contract, run against both media layers: the simulated one
// (clock driven by the test) and GStreamer (real files, real time, a fake
// audio sink that keeps real time: no sound server, so the cases can run in
// parallel), for every format.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <functional>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"
#include "platform/media/sim_backend.h"
#include "tests/media/test_media.h"

using namespace platform;
using testmedia::Format;

namespace {

enum class Layer { Sim, Gst };
void PrintTo(Layer layer, std::ostream* os) { *os << (layer == Layer::Sim ? "Sim" : "Gst"); }
using Param = std::tuple<Layer, Format>;

// Real playback gets generous bounds: the machine may be busy.
constexpr qint64 kSlack = 10000;

class Contract : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    std::tie(layer, format) = GetParam();
    std::unique_ptr<MediaBackend> backend;
    if (layer == Layer::Sim) {
      auto sim = std::make_unique<SimBackend>();
      sim_ = sim.get();
      file = QStringLiteral("media.%1").arg(format.extension);
      sim->addMedia(file, {format.lengthMs, format.video});
      backend = std::move(sim);
    } else {
      file = testmedia::path(format);
      backend = MakeGstBackend("fakeaudiosink");
    }
    mp = std::make_unique<MediaPlayer>(std::move(backend));
    QObject::connect(mp.get(), &MediaPlayer::notified, [this] { ++notes; });
    panel.resize(640, 480);
    mp->SetDisplay(&panel);
    mp->SetFileName(file);
    mp->Open();
  }

  // Lets media time pass until `done` holds or `boundMs` have passed.
  bool runUntil(const std::function<bool()>& done, qint64 boundMs) {
    QElapsedTimer clock;
    clock.start();
    for (qint64 simulated = 0; !done(); simulated += 10) {
      if (sim_) {
        if (simulated > boundMs) return false;
        sim_->advance(10);
      } else {
        if (clock.elapsed() > boundMs) return false;
        QThread::msleep(5);
      }
      QCoreApplication::processEvents();
    }
    return true;
  }
  // Lets `ms` of media time pass whatever happens.
  void let(qint64 ms) { runUntil([] { return false; }, ms); }
  // Delivers the notifications already queued; returns how many came.
  int drain() {
    QCoreApplication::processEvents();
    return std::exchange(notes, 0);
  }
  qint64 endBound() const { return format.lengthMs + (sim_ ? 100 : kSlack); }
  bool isVideo() const { return !format.video.isEmpty(); }
  // The exact layer must be exact; real decoders land within the format's tolerance.
  qint64 seekTolerance() const { return sim_ ? 0 : format.seekTolerance; }

  Layer layer;
  Format format;
  QString file;
  SimBackend* sim_ = nullptr;
  QWidget panel;
  std::unique_ptr<MediaPlayer> mp;
  int notes = 0;
};

TEST_P(Contract, OpensStoppedAtTheStartWithTheMediaLength) {
  EXPECT_EQ(mp->Mode(), mpStopped);
  EXPECT_EQ(mp->FileName(), file);
  EXPECT_NEAR(mp->Length(), format.lengthMs, sim_ ? 0 : format.lengthTolerance);
  EXPECT_EQ(mp->Position(), 0);
  EXPECT_EQ(drain(), 0) << "Open without Notify reports nothing";
}

TEST_P(Contract, PlaysToTheEndAndReportsItOnce) {
  mp->Play();
  EXPECT_EQ(mp->Mode(), mpPlaying);
  ASSERT_TRUE(runUntil([&] { return notes > 0; }, endBound())) << "no end notification";
  EXPECT_EQ(mp->Mode(), mpStopped);
  EXPECT_EQ(mp->Position(), mp->Length());
  let(200);
  EXPECT_EQ(drain(), 1);
}

TEST_P(Contract, PauseHoldsThePositionAndResumePlaysOnToTheEnd) {
  mp->Play();
  ASSERT_TRUE(runUntil([&] { return mp->Position() >= 500; }, endBound()));
  mp->Pause();
  EXPECT_EQ(mp->Mode(), mpPaused);
  const qint64 held = mp->Position();
  EXPECT_GE(held, 500);
  EXPECT_LT(held, format.lengthMs);
  let(300);
  EXPECT_EQ(mp->Position(), held);
  EXPECT_EQ(drain(), 1) << "the Play that Pause ended reports";

  mp->Pause();
  EXPECT_EQ(mp->Mode(), mpPlaying);
  ASSERT_TRUE(runUntil([&] { return mp->Position() > held + 100; }, endBound()));
  ASSERT_TRUE(runUntil([&] { return notes > 0; }, endBound())) << "the resume reports its end like Play";
  EXPECT_EQ(mp->Position(), mp->Length());
}

TEST_P(Contract, PlayAtTheEndStartsAgainFromTheBeginning) {
  mp->SetPosition(mp->Length());
  EXPECT_EQ(mp->Position(), mp->Length());
  mp->Play();
  EXPECT_EQ(mp->Mode(), mpPlaying);
  EXPECT_LT(mp->Position(), format.lengthMs / 2);
  ASSERT_TRUE(runUntil([&] { return notes > 0; }, endBound()));
  EXPECT_EQ(mp->Position(), mp->Length());
}

TEST_P(Contract, SeekLandsOnTheTargetAndHalts) {
  mp->Play();
  for (qint64 target : {format.lengthMs / 2, format.lengthMs / 4, format.lengthMs * 3 / 4}) {
    mp->SetPosition(target);
    EXPECT_NE(mp->Mode(), mpPlaying);
    EXPECT_NEAR(mp->Position(), target, seekTolerance()) << "target " << target;
  }
}

TEST_P(Contract, SeekBeyondEitherEndIsClampedWithoutHanging) {
  QElapsedTimer clock;
  clock.start();
  mp->SetPosition(mp->Length() + 60000);
  EXPECT_EQ(mp->Position(), mp->Length());
  mp->SetPosition(-60000);
  EXPECT_NEAR(mp->Position(), 0, seekTolerance());
  EXPECT_LT(clock.elapsed(), kSlack);
}

TEST_P(Contract, PlaySupersededByANotifiedStopReportsBoth) {
  mp->Play();
  mp->SetNotify(true);
  mp->Stop();
  EXPECT_EQ(notes, 0) << "reports are queued, never delivered inside the call";
  EXPECT_EQ(drain(), 2);
  let(format.lengthMs + 200);
  EXPECT_EQ(drain(), 0) << "the stopped Play must not report its end again";
  EXPECT_EQ(mp->Mode(), mpStopped);
}

// Reopened in the last moments of a play, when the end may already be on
// its way: only the superseded Play reports, the new file is untouched.
TEST_P(Contract, ReopeningNearTheEndLeavesNoStaleReport) {
  mp->Play();
  ASSERT_TRUE(runUntil([&] { return mp->Position() >= mp->Length() - 30; }, endBound()));
  mp->Open();
  EXPECT_EQ(mp->Mode(), mpStopped);
  EXPECT_EQ(mp->Position(), 0);
  let(500);
  EXPECT_EQ(drain(), 1);
  EXPECT_EQ(mp->Mode(), mpStopped);
  EXPECT_EQ(mp->Position(), 0);
}

// The stated loop changes nothing the caller sees: every pass ends with its
// report, stopped at the end, and the caller's Rewind + Play go on from the
// start.
TEST_P(Contract, ALoopingCallerSeesEveryEndAndPlaysOnFromTheStart) {
  mp->SetLooping(true);
  int ends = 0;
  std::vector<std::pair<TMPModes, qint64>> atEnds;
  QObject::connect(mp.get(), &MediaPlayer::notified, [&] {
    atEnds.emplace_back(mp->Mode(), mp->Position());
    if (++ends < 3) {
      mp->Rewind();
      mp->Play();
    }
  });
  mp->Play();
  ASSERT_TRUE(runUntil([&] { return ends == 1; }, endBound()));
  ASSERT_TRUE(runUntil([&] { return mp->Position() > 100; }, endBound())) << "plays on after the first end";
  EXPECT_EQ(mp->Mode(), mpPlaying);
  EXPECT_LT(mp->Position(), format.lengthMs / 2);
  ASSERT_TRUE(runUntil([&] { return ends == 3; }, 2 * endBound()));
  let(300);
  EXPECT_EQ(ends, 3);
  EXPECT_EQ(atEnds, (std::vector<std::pair<TMPModes, qint64>>(3, {mpStopped, mp->Length()})));
  EXPECT_EQ(mp->Mode(), mpStopped);
  EXPECT_EQ(mp->Position(), mp->Length());
}

TEST_P(Contract, DisplayRectStartsAtTheNaturalSizeAndZeroRestoresIt) {
  const TRect natural = isVideo() ? TRect{0, 0, format.video.width(), format.video.height()} : TRect{};
  EXPECT_EQ(mp->DisplayRect(), natural);
  mp->SetDisplayRect({0, 0, 640, 480});
  EXPECT_EQ(mp->DisplayRect(), isVideo() ? (TRect{0, 0, 640, 480}) : TRect{});
  mp->SetDisplayRect({});
  EXPECT_EQ(mp->DisplayRect(), natural);
}

TEST_P(Contract, CloseLeavesNothingOpen) {
  mp->Play();
  mp->Close();
  EXPECT_EQ(mp->Mode(), mpNotReady);
  EXPECT_EQ(mp->Position(), 0);
  EXPECT_EQ(mp->DisplayRect(), TRect{});
  EXPECT_THROW(mp->Play(), EMCIDeviceError);
  EXPECT_EQ(drain(), 1) << "the Play that Close ended reports";
  let(format.lengthMs + 200);
  EXPECT_EQ(drain(), 0);
}

std::string caseName(const ::testing::TestParamInfo<Param>& info) {
  return std::string(std::get<0>(info.param) == Layer::Sim ? "Sim_" : "Gst_") + std::get<1>(info.param).key;
}

INSTANTIATE_TEST_SUITE_P(Device, Contract,
                         ::testing::Combine(::testing::Values(Layer::Sim, Layer::Gst),
                                            ::testing::ValuesIn(testmedia::formats())),
                         caseName);

}  // namespace
