/*
 * Connects a conversation to a server in this process by looking up the service name in one shared
 * table. RegisterDdeService() edits that table and connect() reads it; the conversation then owns
 * the server it got, and ExecuteMacro() calls it directly.
 */
#include "platform/menu/dde_client.h"

#include <algorithm>
#include <map>

#include "platform/menu/menu_service.h"

namespace platform {

namespace {

std::map<QString, DdeConnector>& services() {
  static std::map<QString, DdeConnector> registered{
      {QStringLiteral("progman"), [](const QString& topic) -> std::unique_ptr<DdeServer> {
         return MenuService::Connect(topic);
       }}};
  return registered;
}

}  // namespace

bool HoldsHiddenCharacters(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
  });
}

DdeConnector RegisterDdeService(const QString& service, DdeConnector connector) {
  auto& all = services();
  // Lower-cased here and in connect(), so "PROGMAN" and "progman" reach one entry.
  const QString key = service.toLower();
  // Taken out before the entry is overwritten or erased, so the caller can register it again
  // later.
  DdeConnector previous = all.count(key) ? all[key] : DdeConnector{};
  if (connector)
    all[key] = std::move(connector);
  else
    all.erase(key);
  return previous;
}

void DdeClientConv::SetLink(const QString& service, const QString& topic) {
  service_ = service;
  topic_ = topic;
}

void DdeClientConv::Loaded() {
  if (connectMode == ConnectMode::Automatic && !service_.isEmpty()) connect();
}

bool DdeClientConv::OpenLink() {
  if (server_ || (service_.isEmpty() && topic_.isEmpty())) return false;
  return connect();
}

bool DdeClientConv::ExecuteMacro(const QByteArray& text, bool /*waitFlg*/) {
  // Delivery is complete when Execute returns, so no transaction is ever
  // pending and the wait flag changes nothing.
  if (!server_) return false;
  server_->Execute(text);
  return true;
}

void DdeClientConv::CloseLink() {
  server_.reset();
  SetLink({}, {});
}

bool DdeClientConv::connect() {
  const auto& all = services();
  const auto found = all.find(service_.toLower());
  if (found != all.end()) server_ = found->second(topic_);
  // A failed attempt forgets both names, so OpenLink() keeps returning false until SetLink() is
  // called again.
  if (!server_) SetLink({}, {});
  return server_ != nullptr;
}

}  // namespace platform
