// Setup's quoting of the texts it puts into menu commands (a group name, a
// folder): what it quotes, the menu service reads back as the very text;
// what it cannot carry, it refuses.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/files/native_names.h"
#include "platform/menu/menu_service.h"
#include "setup/setup_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two texts, split at the first NUL: a name as the user typed it, or bytes of a folder name.
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype cut = bytes.indexOf('\0');
  const QStringList texts = {platform::NameFromNative(bytes.left(cut < 0 ? bytes.size() : cut)),
                             platform::NameFromNative(cut < 0 ? QByteArray() : bytes.mid(cut + 1))};
  QStringList quoted;
  for (const QString& text : texts) {
    const auto argument = setup::CommandArgument(text);
    if (!argument) return 0;
    quoted << *argument;
  }
  const auto commands = platform::ParseProgmanCommands("[AddItem(" + quoted.join(',') + ")]\r\n");
  fuzz::Check(commands && commands->size() == 1);
  fuzz::Check(commands->front().name == "AddItem" && commands->front().arguments == texts);
  return 0;
}
