#include "platform/menu/menu_service.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QXmlStreamWriter>
#include <algorithm>

#include "platform/files/file_copy.h"
#include "platform/files/folders.h"
#include "platform/files/native_names.h"

namespace platform {

namespace {

// A cursor over the command text.
class Parser {
 public:
  explicit Parser(const QString& text) : text_(text) {}

  std::optional<std::vector<ProgmanCommand>> commands() {
    std::vector<ProgmanCommand> result;
    skipSeparators();
    while (pos_ < text_.size()) {
      auto command = this->command();
      if (!command) return std::nullopt;
      result.push_back(*command);
      skipSeparators();
    }
    return result;
  }

 private:
  std::optional<ProgmanCommand> command() {
    if (!take('[')) return std::nullopt;
    ProgmanCommand command;
    skipBlanks();
    while (pos_ < text_.size() && text_[pos_].isLetterOrNumber() && text_[pos_].unicode() < 128)
      command.name += text_[pos_++];
    if (command.name.isEmpty()) return std::nullopt;
    skipBlanks();
    if (take('(')) {
      if (!arguments(command.arguments) || !take(')')) return std::nullopt;
      skipBlanks();
    }
    if (!take(']')) return std::nullopt;
    return command;
  }

  bool arguments(QStringList& into) {
    do {
      skipBlanks();
      QString argument;
      if (take('"')) {
        const qsizetype end = text_.indexOf('"', pos_);
        if (end < 0) return false;
        argument = text_.mid(pos_, end - pos_);
        pos_ = end + 1;
        skipBlanks();
      } else {
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != ')') argument += text_[pos_++];
        argument = argument.trimmed();
      }
      if (HoldsHiddenCharacters(argument)) return false;
      into << argument;
    } while (take(','));
    return true;
  }

  bool take(QChar c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void skipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  // Between commands: blanks, tabs, CR LF.
  void skipSeparators() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                   text_[pos_] == '\n'))
      ++pos_;
  }

  const QString& text_;
  qsizetype pos_ = 0;
};

// A string value of a desktop entry: backslashes escaped, and blanks at
// either end kept by "\s" (readers trim them otherwise).
QString entryValue(const QString& value) {
  QString escaped = QString(value).replace('\\', QStringLiteral("\\\\"));
  if (escaped.startsWith(' ')) escaped.replace(0, 1, QStringLiteral("\\s"));
  if (escaped.endsWith(' ')) escaped.replace(escaped.size() - 1, 1, QStringLiteral("\\s"));
  return escaped;
}

// A folder where files can be made: one is made and removed again.
bool canCreateIn(const QString& folder) {
  QByteArray probe = NativeName(folder + "/.probe-XXXXXX");
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.constData());
  return true;
}

// Where the text's first folder that does not exist ends (capped at the
// longest path): nothing past it can name a file.
qsizetype firstMissingFolder(const QString& text) {
  const qsizetype end = std::min(text.size(), qsizetype(PATH_MAX));
  for (qsizetype slash = text.indexOf('/', 1); slash > 0 && slash < end; slash = text.indexOf('/', slash + 1))
    if (text[slash - 1] != '/' && !IsFolder(text.left(slash))) return slash;
  return end;
}

}  // namespace

CommandLine splitCommandLine(const QString& text) {
  if (text.startsWith('"')) {
    const qsizetype end = text.indexOf('"', 1);
    if (end > 0)
      return {text.mid(1, end - 1), text.mid(end + 1).split(' ', Qt::SkipEmptyParts)};
  }
  if (Exists(text)) return {text, {}};
  // Only prefixes that could name a file are tried: trying each of a hostile
  // line's blanks would cost a query of the file system per blank.
  qsizetype blank = text.lastIndexOf(' ', firstMissingFolder(text) - 1);
  while (blank > 0) {
    const qsizetype longest = text.lastIndexOf('/', blank - 1) + 1 + NAME_MAX;
    if (blank > longest) {
      blank = text.lastIndexOf(' ', longest);  // the last part is longer than any name
      continue;
    }
    if (IsExecutableFile(text.left(blank)))
      return {text.left(blank), text.mid(blank + 1).split(' ', Qt::SkipEmptyParts)};
    blank = text.lastIndexOf(' ', blank - 1);
  }
  return {text, {}};
}

namespace {

// GLib looks up the program an entry names before it turns "%%" back into
// "%", so it refuses an entry whose program's path holds a "%". Such a
// program is started by the shell, which GLib finds, as the shell's $0.
const QString kShell = QStringLiteral("/bin/sh");
const QString kRunArgumentZero = QStringLiteral("exec \"$0\" \"$@\"");

// An executable file runs as the program; anything else is a document
// opened by the desktop's default application.
QString execValue(const CommandLine& line) {
  QStringList words;
  if (IsExecutableFile(line.file)) {
    if (line.file.contains('%')) words << kShell << QStringLiteral("-c") << ExecArgument(kRunArgumentZero);
    words << ExecArgument(line.file);
    for (const QString& argument : line.arguments) words << ExecArgument(argument);
  } else {
    words << QStringLiteral("xdg-open") << ExecArgument(line.file);
  }
  return words.join(' ');
}

}  // namespace

std::optional<std::vector<ProgmanCommand>> ParseProgmanCommands(const QString& text) {
  return Parser(text).commands();
}

QString MenuFileNamePart(const QString& name) {
  const QByteArray bytes = name.toUtf8();
  QString part;
  for (const char byte : bytes) {
    const uchar c = uchar(byte);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      part += QChar(c);
    else
      part += QStringLiteral("_%1").arg(c, 2, 16, QChar('0')).toUpper();
  }
  // "__" never occurs in the plain form, so hashed names stay apart from it.
  constexpr qsizetype kLongest = 120;
  if (part.size() > kLongest)
    part = part.left(48) + "__" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  return part;
}

QString ExecArgument(const QString& argument) {
  QString quoted;
  for (const QChar c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  // The string escape of desktop entry values applies on top of the quoting.
  return '"' + QString(quoted).replace('\\', QStringLiteral("\\\\")) + '"';
}

std::unique_ptr<MenuService> MenuService::Connect(const QString& topic) {
  if (!topic.isEmpty() && topic.compare(QLatin1String("progman"), Qt::CaseInsensitive) != 0) return nullptr;
  std::unique_ptr<MenuService> service(new MenuService(DataHome(), ConfigHome()));
  for (const QString& folder : {service->applications_, service->directories_, service->merged_}) {
    if (!MakeFolders(folder) || !canCreateIn(folder)) return nullptr;
  }
  return service;
}

MenuService::MenuService(const QString& dataHome, const QString& configHome)
    : applications_(dataHome + "/applications"),
      directories_(dataHome + "/desktop-directories"),
      merged_(configHome + "/menus/applications-merged") {}

void MenuService::Execute(const QByteArray& commands) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(commands);
  if (utf8.hasError()) return;
  const auto parsed = ParseProgmanCommands(text);
  if (!parsed) return;
  // Program Manager stops at the first command it cannot carry out.
  for (const ProgmanCommand& command : *parsed) {
    bool done = false;
    if (command.name.compare(QLatin1String("CreateGroup"), Qt::CaseInsensitive) == 0)
      done = CreateGroup(command.arguments);
    else if (command.name.compare(QLatin1String("AddItem"), Qt::CaseInsensitive) == 0)
      done = AddItem(command.arguments);
    if (!done) return;
  }
}

// CreateGroup(name[,file]): the submenu, keeping the items it already has.
bool MenuService::CreateGroup(const QStringList& arguments) {
  const QString group = arguments.value(0);
  if (group.isEmpty()) return false;
  const QString directory = QStringLiteral("[Desktop Entry]\nType=Directory\nName=%1\n").arg(entryValue(group));
  const QString file = directories_ + '/' + kVendor + MenuFileNamePart(group) + ".directory";
  if (!WriteFile(file, directory.toUtf8()) || !WriteMergeFile(group)) return false;
  group_ = group;
  return true;
}

// AddItem(command line[,name[,icon file[,icon index[,x,y]]]]): an entry in
// the last group. An item of the same name replaces the older one.
bool MenuService::AddItem(const QStringList& arguments) {
  const QString commandLine = arguments.value(0);
  if (group_.isEmpty() || !commandLine.startsWith('/')) return false;
  const CommandLine line = splitCommandLine(commandLine);
  // An item that could start nothing is refused, not written.
  if (!Exists(line.file)) return false;
  const QString name =
      arguments.value(1).isEmpty() ? line.file.mid(line.file.lastIndexOf('/') + 1) : arguments.value(1);
  if (name.isEmpty()) return false;
  const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                            .arg(entryValue(name), execValue(line));
  const QString file = applications_ + '/' + kVendor + MenuFileNamePart(group_) + '-' +
                       MenuFileNamePart(name) + ".desktop";
  return WriteFile(file, entry.toUtf8()) && WriteMergeFile(group_);
}

// The submenu of `group` with every item the group holds.
bool MenuService::WriteMergeFile(const QString& group) const {
  const QString id = kVendor + MenuFileNamePart(group);
  // File names are matched with their case: "Brevis" and "BREVIS" are two groups.
  QStringList items;
  for (const QString& entry : FolderEntries(applications_))
    if (entry.startsWith(id + '-') && entry.endsWith(".desktop") && IsRegularFile(applications_ + '/' + entry))
      items << entry;
  QByteArray xml;
  QXmlStreamWriter out(&xml);
  out.setAutoFormatting(true);
  out.writeDTD(QStringLiteral("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">"));
  out.writeStartElement("Menu");
  out.writeTextElement("Name", "Applications");
  out.writeStartElement("Menu");
  out.writeTextElement("Name", id);
  out.writeTextElement("Directory", id + ".directory");
  out.writeStartElement("Include");
  for (const QString& item : items) out.writeTextElement("Filename", item);
  out.writeEndElement();
  out.writeEndElement();
  out.writeEndElement();
  out.writeEndDocument();
  return WriteFile(merged_ + '/' + id + ".menu", xml);
}

}  // namespace platform
