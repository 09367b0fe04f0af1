#pragma once
// The desktop's group-and-item service: Program Manager's "CreateGroup" and
// "AddItem" commands carried out as freedesktop menu entries under the
// user's XDG folders. A group becomes a submenu (a .directory file in
// $XDG_DATA_HOME/desktop-directories and a merge file in
// $XDG_CONFIG_HOME/menus/applications-merged); an item becomes a desktop
// entry in $XDG_DATA_HOME/applications that the last group's submenu
// includes. Names are data: file names are an injective encoding of them,
// Exec values are quoted, XML is escaped. What cannot be parsed or carried
// out, such as an item whose program or document does not exist, is refused
// without a message, as the sender does not wait for replies.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "platform/menu/dde_client.h"

namespace platform {

struct ProgmanCommand {
  QString name;
  QStringList arguments;
};

// Parses "[Name(arg,arg)]" commands: names case as sent, arguments separated
// by commas, blanks around them dropped, a quoted argument may hold commas
// and parentheses. Null when the text is malformed or a command holds a
// control or format character.
std::optional<std::vector<ProgmanCommand>> ParseProgmanCommands(const QString& text);

// The part of a file name that stands for `name`: ASCII letters and digits
// kept, every other byte of its UTF-8 form written as "_XX". Names whose
// form would be too long for a file name end in "__" and a SHA-256 digest.
QString MenuFileNamePart(const QString& name);

// One argument of an Exec value, quoted and escaped for a desktop entry.
QString ExecArgument(const QString& argument);

// A Program Manager command line: a quoted program with arguments, a
// program followed by blank-separated arguments, or the whole text as one
// file (a path may hold blanks).
struct CommandLine {
  QString file;
  QStringList arguments;
};
CommandLine splitCommandLine(const QString& text);

class MenuService : public DdeServer {
 public:
  // The service on the user's folders; null when the topic is not the
  // service's or its folders cannot be created or written.
  static std::unique_ptr<MenuService> Connect(const QString& topic);

  void Execute(const QByteArray& commands) override;

  static constexpr const char* kVendor = "progman-";

 private:
  MenuService(const QString& dataHome, const QString& configHome);
  bool CreateGroup(const QStringList& arguments);
  bool AddItem(const QStringList& arguments);
  bool WriteMergeFile(const QString& group) const;

  QString applications_;
  QString directories_;
  QString merged_;
  QString group_;  // the last group created: AddItem puts items there
};

}  // namespace platform
