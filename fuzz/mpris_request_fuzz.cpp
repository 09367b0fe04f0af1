// The media controls' seek and position requests as any program on the bus
// may send them, against any state the player may be in: a request either
// moves to a place within the file or is ignored.
#include <fuzzer/FuzzedDataProvider.h>

#include <QObject>
#include <cstdint>
#include <optional>

#include "fuzz/fuzz_check.h"
#include "platform/desktop/mpris.h"

namespace {

platform::MprisState state;

platform::MprisService& Service() {
  static platform::MprisService service("Tunora", "io.github.tunora.Tunora", [] { return state; });
  return service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // A state the device can report: a length of up to a year, the position within it.
  state.fileOpen = in.ConsumeBool();
  state.fileName = QString::fromUtf8(in.ConsumeRandomLengthString(32));
  state.lengthMs = in.ConsumeIntegralInRange<qint64>(0, qint64(366) * 24 * 3600 * 1000);
  state.positionMs = in.ConsumeIntegralInRange<qint64>(0, state.lengthMs);
  platform::MprisService& service = Service();
  std::optional<qint64> moved;
  const auto connection =
      QObject::connect(&service, &platform::MprisService::positionRequested, [&](qint64 ms) { moved = ms; });
  if (in.ConsumeBool()) {
    service.RequestSeek(in.ConsumeIntegral<qint64>());
  } else {
    const bool sameTrack = in.ConsumeBool();
    const QDBusObjectPath track =
        sameTrack ? service.TrackId(state) : QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    service.RequestPosition(track, in.ConsumeIntegral<qint64>());
    if (!sameTrack) fuzz::Check(!moved);
  }
  QObject::disconnect(connection);
  if (moved) fuzz::Check(state.fileOpen && *moved >= 0 && *moved <= state.lengthMs);
  return 0;
}
