// The menu service's reading of command texts from other programs: the
// commands parse or are refused, and every argument becomes a file name part
// of plain characters and an Exec argument that reads back as the argument.
#include <QString>
#include <QStringDecoder>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/menu/menu_service.h"

namespace {

// An Exec argument as a desktop entry reader takes it: the value's string
// escapes, then the quoting.
QString ReadExecArgument(const QString& value) {
  QString unescaped;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
    unescaped += value[i];
  }
  fuzz::Check(unescaped.size() >= 2 && unescaped.startsWith('"') && unescaped.endsWith('"'));
  QString argument;
  for (qsizetype i = 1; i + 1 < unescaped.size(); ++i) {
    const QChar c = unescaped[i];
    if (c == '\\') {
      fuzz::Check(i + 2 < unescaped.size());
      argument += unescaped[++i];
    } else {
      fuzz::Check(c != '"' && c != '`' && c != '$');
      argument += c;
      if (c == '%') fuzz::Check(unescaped[++i] == '%');
    }
  }
  return argument;
}

void CheckArgument(const QString& argument) {
  const QString part = platform::MenuFileNamePart(argument);
  fuzz::Check(part.size() <= 120);
  for (const QChar c : part) fuzz::Check(c.unicode() < 128 && (c.isLetterOrNumber() || c == '_'));
  fuzz::Check(ReadExecArgument(platform::ExecArgument(argument)) == argument);
  const platform::CommandLine line = platform::splitCommandLine(argument);
  for (const QString& word : line.arguments) fuzz::Check(!word.isEmpty() && !word.contains(' '));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(QByteArrayView(data, qsizetype(size)));
  if (utf8.hasError()) return 0;  // the service refuses such texts before parsing
  const auto commands = platform::ParseProgmanCommands(text);
  if (!commands) return 0;
  for (const platform::ProgmanCommand& command : *commands) {
    fuzz::Check(!command.name.isEmpty());
    for (const QString& argument : command.arguments) {
      for (const QChar c : argument) fuzz::Check(c.category() != QChar::Other_Control);
      CheckArgument(argument);
    }
  }
  return 0;
}
