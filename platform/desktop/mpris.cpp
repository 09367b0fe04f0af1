/*
 * Shows the player to the desktop over D-Bus through the two MPRIS interfaces. The adaptors are
 * children of MprisService: they answer property reads from its current state and turn calls into
 * its signals, so playback itself is left to whoever listens. In the other direction Refresh
 * compares a new state with published_ and sends the properties that differ, while AnnounceSeek
 * reports jumps in position. Both stay silent until Register has succeeded, which a non-empty
 * serviceName_ records. Times are microseconds on the bus and milliseconds in MprisState.
 */
#include "platform/desktop/mpris.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QHash>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <unistd.h>

#include "platform/desktop/file_drop.h"
#include "platform/files/native_names.h"

namespace platform {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr qint64 kUsPerMs = 1000;

QString StatusText(MprisState::Status status) {
  switch (status) {
    case MprisState::Playing: return QStringLiteral("Playing");
    case MprisState::Paused: return QStringLiteral("Paused");
    case MprisState::Stopped: break;
  }
  return QStringLiteral("Stopped");
}

// The file's address from the bytes of its absolute name, so that a name that
// is not UTF-8 keeps its own bytes (escaped as %XX), as file managers give it.
QString FileUrl(const QString& fileName) {
  return QStringLiteral("file://") +
         QString::fromLatin1(NativeName(AbsoluteName(fileName)).toPercentEncoding("/!$&'()*+,;=:@"));
}

}  // namespace

// positionMs is left out: it moves all through playback, and a moved position alone must not make
// Refresh publish.
bool MprisState::SameAs(const MprisState& other) const {
  return status == other.status && fileOpen == other.fileOpen && fileName == other.fileName &&
         title == other.title && artist == other.artist && lengthMs == other.lengthMs && volume == other.volume;
}

// org.mpris.MediaPlayer2: the player as an application.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  explicit MprisRootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}
  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  bool HasTrackList() const { return false; }
  QString Identity() const { return service_->Identity(); }
  QString DesktopEntry() const { return service_->DesktopEntry(); }
  // Files here, by the rules of a drop; no other address.
  QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
  QStringList SupportedMimeTypes() const { return {}; }

 public slots:
  void Raise() { emit service_->raiseRequested(); }
  void Quit() { emit service_->quitRequested(); }

 private:
  MprisService* service_;
};

// org.mpris.MediaPlayer2.Player: playback.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(bool CanGoNext READ No)
  Q_PROPERTY(bool CanGoPrevious READ No)
  Q_PROPERTY(bool CanPlay READ FileOpen)
  Q_PROPERTY(bool CanPause READ FileOpen)
  Q_PROPERTY(bool CanSeek READ FileOpen)
  Q_PROPERTY(bool CanControl READ Yes)

 public:
  explicit MprisPlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {
    // Register exports only the adaptors, so the service's own signal reaches the bus by being
    // repeated here.
    connect(service, &MprisService::seeked, this, &MprisPlayerAdaptor::Seeked);
  }
  QString PlaybackStatus() const { return StatusText(service_->Current().status); }
  // Also read as MinimumRate and MaximumRate; equal limits tell clients that the speed cannot be
  // changed.
  double Rate() const { return 1.0; }
  double Volume() const { return service_->Current().volume; }
  void SetVolume(double volume) { service_->RequestVolume(volume); }
  QVariantMap Metadata() const { return service_->Metadata(service_->Current()); }
  qlonglong Position() const { return service_->Current().positionMs * kUsPerMs; }
  bool No() const { return false; }
  bool Yes() const { return true; }
  bool FileOpen() const { return service_->Current().fileOpen; }

 public slots:
  // The interface requires both methods, but CanGoNext and CanGoPrevious are false, so a call does
  // nothing.
  void Next() {}
  void Previous() {}
  void Pause() { emit service_->pauseRequested(); }
  void PlayPause() { emit service_->playPauseRequested(); }
  void Stop() { emit service_->stopRequested(); }
  void Play() { emit service_->playRequested(); }
  void Seek(qlonglong Offset) { service_->RequestSeek(Offset); }
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) { service_->RequestPosition(TrackId, Position); }
  void OpenUri(const QString& Uri) { service_->RequestOpen(Uri); }

 signals:
  void Seeked(qlonglong Position);

 private:
  MprisService* service_;
};

MprisService::MprisService(const QString& identity, const QString& desktopEntry, std::function<MprisState()> state,
                           QObject* parent)
    : QObject(parent), identity_(identity), desktopEntry_(desktopEntry), state_(std::move(state)) {
  // Each adaptor is owned by this object as its child. QtDBus finds adaptors among an object's
  // children, so they have to exist before Register exports them.
  new MprisRootAdaptor(this);
  new MprisPlayerAdaptor(this);
}

MprisService::~MprisService() {
  if (serviceName_.isEmpty()) return;
  bus_.unregisterObject(kObjectPath);
  bus_.unregisterService(serviceName_);
}

bool MprisService::Register(QDBusConnection bus, const QString& name) {
  if (!bus.isConnected()) return false;
  bus_ = bus;
  // The object is registered before the name, so a client that reacts to the name appearing finds
  // the object already there.
  if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return false;
  const QString first = "org.mpris.MediaPlayer2." + name;
  // A second running copy finds the plain name taken and adds its process id: for "player" and
  // process 4242, "org.mpris.MediaPlayer2.player.instance4242". If that fails too, the object is
  // withdrawn again.
  for (const QString& candidate : {first, first + ".instance" + QString::number(getpid())}) {
    if (bus_.registerService(candidate)) {
      serviceName_ = candidate;
      // The baseline for the first Refresh: clients read the starting values themselves, and only
      // later changes are sent.
      published_ = state_();
      return true;
    }
  }
  bus_.unregisterObject(kObjectPath);
  return false;
}

QDBusObjectPath MprisService::TrackId(const MprisState& s) const {
  if (!s.fileOpen) return QDBusObjectPath(kNoTrack);
  // One id per file; the path of the desktop entry's name is the player's own.
  QString root = desktopEntry_;
  // Between slashes an object path allows only letters, digits and underscores, so the dots become
  // slashes: "org.example.Player" with hash 0x1f gives "/org/example/Player/track/1f". replace
  // changes its string in place, hence the copy.
  return QDBusObjectPath('/' + root.replace('.', '/') + "/track/" + QString::number(qHash(s.fileName), 16));
}

QVariantMap MprisService::Metadata(const MprisState& s) const {
  QVariantMap m{{QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId(s))}};
  if (!s.fileOpen) return m;
  m.insert(QStringLiteral("mpris:length"), s.lengthMs * kUsPerMs);
  m.insert(QStringLiteral("xesam:url"), FileUrl(s.fileName));
  m.insert(QStringLiteral("xesam:title"), s.title);
  // This entry is a list of strings by definition, even for one artist; an unknown artist leaves
  // the key out.
  if (!s.artist.isEmpty()) m.insert(QStringLiteral("xesam:artist"), QStringList{s.artist});
  return m;
}

void MprisService::RequestSeek(qint64 offsetUs) {
  const MprisState s = state_();
  if (!s.fileOpen) return;
  // A seek before the start stops at 0: from 4000 ms, an offset of -10000000 us gives -6000 and
  // then 0. Division drops parts of a millisecond, so an offset of 999 us moves nothing.
  const qint64 target = std::max<qint64>(0, s.positionMs + offsetUs / kUsPerMs);
  // Past the end would mean the next track; there is none.
  if (target > s.lengthMs) return;
  emit positionRequested(target);
}

void MprisService::RequestPosition(const QDBusObjectPath& track, qint64 positionUs) {
  const MprisState s = state_();
  if (!s.fileOpen || track != TrackId(s)) return;  // a request meant for an earlier file
  // Positions outside the track are ignored, not clamped. The sign is tested before dividing
  // because -500 / 1000 is 0 and would pass as the start. With a length of 5000 ms, 5000999 us
  // still counts as 5000, while 5001000 us is refused.
  if (positionUs < 0 || positionUs / kUsPerMs > s.lengthMs) return;
  emit positionRequested(positionUs / kUsPerMs);
}

// Below 0 is silence; above 1 the device would amplify, which it does not.
void MprisService::RequestVolume(double volume) {
  // Comparisons with NaN are false, so clamp would hand it on unchanged.
  if (std::isnan(volume)) return;
  emit volumeRequested(std::clamp(volume, 0.0, 1.0));
  // A directly connected listener has run by now, so a volume it has applied is published at once.
  Refresh();
}

// Refused, as a drop refuses it: any address but that of an existing file here.
void MprisService::RequestOpen(const QString& uri) {
  const QString fileName = FileDropTarget::LocalFile(QUrl(uri));
  if (!fileName.isEmpty()) emit openRequested(fileName);
}

void MprisService::Refresh() {
  if (serviceName_.isEmpty()) return;
  const MprisState now = state_();
  if (now.SameAs(published_)) return;
  QVariantMap changed;
  if (now.status != published_.status) changed.insert(QStringLiteral("PlaybackStatus"), StatusText(now.status));
  // These three properties all read FileOpen, so they change together.
  if (now.fileOpen != published_.fileOpen)
    for (const char* name : {"CanPlay", "CanPause", "CanSeek"}) changed.insert(QString::fromLatin1(name), now.fileOpen);
  if (now.volume != published_.volume) changed.insert(QStringLiteral("Volume"), now.volume);
  const QVariantMap metadata = Metadata(now);
  // Metadata goes out whole when one of its entries differs; a change of status or volume alone
  // leaves it equal. Both sides are built here, so published_ may be replaced only afterwards.
  if (metadata != Metadata(published_)) changed.insert(QStringLiteral("Metadata"), metadata);
  published_ = now;
  if (!changed.isEmpty()) Publish(kPlayerInterface, changed);
}

void MprisService::AnnounceSeek() {
  // Refresh does not report position, so a jump has to be announced here for clients that count
  // the time themselves.
  if (!serviceName_.isEmpty()) emit seeked(state_().positionMs * kUsPerMs);
}

void MprisService::Publish(const QString& interface, const QVariantMap& changed) {
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
  // QtDBus does not send PropertiesChanged for adaptor properties by itself. The last argument
  // names properties that changed without their value being given; it is empty because the new
  // values are in the map.
  signal << interface << changed << QStringList();
  bus_.send(signal);
}

}  // namespace platform

#include "mpris.moc"
