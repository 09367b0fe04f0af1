#pragma once
// The desktop's media controls (media keys, the panels' players, playerctl)
// reach a player through the MPRIS 2 interfaces on the session bus. This
// service publishes what the player reports and turns the desktop's
// commands into signals; the player decides what each command does.
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace platform {

// What the player shows the desktop at one moment.
struct MprisState {
  enum Status { Stopped, Paused, Playing };
  Status status = Stopped;
  bool fileOpen = false;  // a file is loaded: it can be played, paused, sought
  QString fileName;       // the file's name, as given (relative to the current folder, or absolute)
  QString title;
  QString artist;  // empty when not known
  qint64 lengthMs = 0;
  double volume = 1.0;
  qint64 positionMs = 0;  // read on request only: it changes all the time

  // Equal as the desktop sees it, the position aside.
  bool SameAs(const MprisState& other) const;
};

class MprisService : public QObject {
  Q_OBJECT
 public:
  // `identity`: the player's name as shown; `desktopEntry`: its desktop
  // entry's name without ".desktop"; `state`: asked whenever the desktop
  // reads a property and at each Refresh.
  MprisService(const QString& identity, const QString& desktopEntry, std::function<MprisState()> state,
               QObject* parent = nullptr);
  ~MprisService() override;

  // Claims org.mpris.MediaPlayer2.<name> (or, when another instance holds
  // it, <name>.instance<pid>) on `bus`. False, and nothing else happens,
  // when the bus is not connected.
  bool Register(QDBusConnection bus, const QString& name);
  QString ServiceName() const { return serviceName_; }

  // Compares the player's state with the one last published and announces
  // what changed (PropertiesChanged). Cheap when nothing did.
  void Refresh();
  // Announces a jump of the position (the Seeked signal).
  void AnnounceSeek();

  // For the adaptors.
  MprisState Current() const { return state_(); }
  QVariantMap Metadata(const MprisState& s) const;
  QDBusObjectPath TrackId(const MprisState& s) const;
  QString Identity() const { return identity_; }
  QString DesktopEntry() const { return desktopEntry_; }
  void RequestSeek(qint64 offsetUs);
  void RequestPosition(const QDBusObjectPath& track, qint64 positionUs);
  void RequestVolume(double volume);
  void RequestOpen(const QString& uri);

 signals:
  void playRequested();
  void pauseRequested();
  void playPauseRequested();
  void stopRequested();
  void positionRequested(qint64 ms);
  void volumeRequested(double volume);  // already clamped to 0..1
  void raiseRequested();
  void openRequested(const QString& fileName);  // an existing file here
  void quitRequested();
  void seeked(qint64 positionUs);  // emitted on the bus by the adaptor

 private:
  void Publish(const QString& interface, const QVariantMap& changed);

  QString identity_;
  QString desktopEntry_;
  std::function<MprisState()> state_;
  QDBusConnection bus_{QString()};
  QString serviceName_;
  MprisState published_;
};

}  // namespace platform
