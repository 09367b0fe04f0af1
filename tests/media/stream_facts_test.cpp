// What the device tells of an open file beside playing it (whether it has a
// picture, its tags) and the loudness it plays at, on both media layers.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/media/gst_backend.h"
#include "platform/media/media_player.h"
#include "platform/media/sim_backend.h"
#include "tests/media/test_media.h"

using namespace platform;
using testmedia::Format;

namespace {

enum class Layer { Sim, Gst };

// Each test runs once per layer. `sim_` is set on the simulated layer alone, and open() uses it to
// tell the two apart.
class StreamFacts : public ::testing::TestWithParam<Layer> {
 protected:
  void SetUp() override {
    std::unique_ptr<MediaBackend> backend;
    if (GetParam() == Layer::Sim) {
      auto sim = std::make_unique<SimBackend>();
      // Taken before the move empties `sim`. The pointer does not own the backend, which goes to
      // the player.
      sim_ = sim.get();
      backend = std::move(sim);
    } else {
      // GStreamer's fake audio sink discards the sound, so no sound server is needed.
      backend = MakeGstBackend("fakeaudiosink");
    }
    mp = std::make_unique<MediaPlayer>(std::move(backend));
    mp->SetDisplay(&panel);
  }

  // Opens `format`'s file; on the simulated layer a file with the same facts.
  void open(const Format& format, const MediaTags& simTags = {}) {
    // The GStreamer layer opens this real file and reads its tags from it, ignoring `simTags`. The
    // simulated layer replaces the name with a bare one such as "wav16.wav" and declares its facts
    // through addMedia before the Open.
    QString file = testmedia::path(format);
    if (sim_) {
      file = QStringLiteral("%1.%2").arg(format.key, format.extension);
      sim_->addMedia(file, {format.lengthMs, format.video, simTags});
    }
    mp->SetFileName(file);
    mp->Open();
  }

  // The reference points into a static list, so it stays valid after the call. Formats kept
  // outside formats(), such as the tagged one, are not found here and throw.
  static const Format& byKey(const char* key) {
    for (const Format& f : testmedia::formats())
      if (std::string_view(f.key) == key) return f;
    throw std::runtime_error(std::string("no format ") + key);
  }

  SimBackend* sim_ = nullptr;
  // Declared before `mp` so that it is destroyed after the player that displays on it.
  QWidget panel;
  std::unique_ptr<MediaPlayer> mp;
};

TEST_P(StreamFacts, HasVideoExactlyWhenTheFileHasAPicture) {
  EXPECT_FALSE(mp->HasVideo()) << "nothing open";
  const struct {
    const Format& format;
    bool video;
  } cases[] = {
      {byKey("wav16"), false}, {byKey("mid0"), false}, {testmedia::taggedFormat(), false},
      {byKey("avi"), true},    {byKey("mov"), true},    {byKey("mute"), true},
  };
  for (const auto& c : cases) {
    open(c.format);
    EXPECT_EQ(mp->HasVideo(), c.video) << c.format.key;
  }
  mp->Close();
  EXPECT_FALSE(mp->HasVideo()) << "after Close";
}

TEST_P(StreamFacts, TagsGiveTitleAndArtistAndNothingWithoutThem) {
  const MediaTags tagged{testmedia::kTaggedTitle, testmedia::kTaggedArtist};
  open(testmedia::taggedFormat(), tagged);
  EXPECT_EQ(mp->Tags(), tagged);
  open(byKey("wav16"));
  EXPECT_EQ(mp->Tags(), MediaTags{}) << "a file without tags";
  // Opened again so that there are tags for Close to clear.
  open(testmedia::taggedFormat(), tagged);
  mp->Close();
  EXPECT_EQ(mp->Tags(), MediaTags{}) << "after Close";
}

TEST_P(StreamFacts, VolumeIsClampedAndHoldsForTheNextFile) {
  EXPECT_EQ(mp->Volume(), 1.0) << "as recorded until changed";
  // Every kept value is exact in binary, so comparing doubles for equality holds. The last case
  // leaves 0.25, which the check after the next open relies on.
  const struct {
    double asked, kept;
  } cases[] = {{0.5, 0.5}, {0.0, 0.0}, {1.7, 1.0}, {-0.2, 0.0}, {0.25, 0.25}};
  for (const auto& c : cases) {
    mp->SetVolume(c.asked);
    EXPECT_EQ(mp->Volume(), c.kept) << "asked " << c.asked;
  }
  open(byKey("wav16"));
  EXPECT_EQ(mp->Volume(), 0.25) << "opening a file keeps it";
  mp->SetVolume(0.75);
  open(testmedia::taggedFormat());
  EXPECT_EQ(mp->Volume(), 0.75);
}

INSTANTIATE_TEST_SUITE_P(Device, StreamFacts, ::testing::Values(Layer::Sim, Layer::Gst),
                         [](const auto& info) { return std::string(info.param == Layer::Sim ? "Sim" : "Gst"); });

}  // namespace
