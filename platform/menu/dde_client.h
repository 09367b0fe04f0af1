#pragma once
// The client side of a DDE conversation, as the installer uses it to hand
// command texts to the desktop shell's group-and-item service. Servers are
// found by service name in this process: the desktop's "progman" service is
// the menu service (platform/menu_service.h), which writes freedesktop menu
// entries. There is no shell program to start when a service does not
// answer; `ServiceApplication` is kept as a setting only.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

// A server of one conversation: carries out execute transactions. Its
// verdict is not reported back, as the client does not wait for replies.
class DdeServer {
 public:
  virtual ~DdeServer() = default;
  virtual void Execute(const QByteArray& commands) = 0;
};

// Whether `text` holds what no command may carry: a control character (a
// line break would end the command) or a format character (Unicode Cf: a
// direction override or an invisible mark would make a menu show a name
// other than the one typed).
bool HoldsHiddenCharacters(const QString& text);

// Connects to a service's topic; null when nothing answers.
using DdeConnector = std::function<std::unique_ptr<DdeServer>(const QString& topic)>;

// Makes `connector` answer for `service` (case-insensitive) and returns the
// one it replaces; an empty connector removes the service.
DdeConnector RegisterDdeService(const QString& service, DdeConnector connector);

class DdeClientConv {
 public:
  enum class ConnectMode { Automatic, Manual };

  QString ServiceApplication;
  ConnectMode connectMode = ConnectMode::Automatic;

  // The stored link: service and topic names.
  void SetLink(const QString& service, const QString& topic);
  QString DdeService() const { return service_; }
  QString DdeTopic() const { return topic_; }

  // Called once the owning window has been loaded: an automatic
  // conversation opens here. When no server answers, the service and topic
  // names are cleared; nothing is shown.
  void Loaded();
  // False when a conversation is already open, when no link is set, or when
  // no server answers.
  bool OpenLink();
  // Hands `text` to the server as one execute transaction; true once it is
  // handed over, false when no conversation is open.
  bool ExecuteMacro(const QByteArray& text, bool waitFlg);
  // Ends the conversation and clears the service and topic names.
  void CloseLink();
  bool Connected() const { return server_ != nullptr; }

 private:
  bool connect();

  QString service_;
  QString topic_;
  std::unique_ptr<DdeServer> server_;
};

}  // namespace platform
