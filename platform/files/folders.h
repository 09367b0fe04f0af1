#pragma once
// Where the programs keep things, from the XDG variables and HOME.
#include <QString>

namespace platform {

QString HomeFolder();
// $XDG_CONFIG_HOME, else ~/.config: where TUNORA.INI lives.
QString ConfigHome();
// $XDG_DATA_HOME, else ~/.local/share.
QString DataHome();
// ~/.local/lib: where setup puts the shared library it provides.
QString SystemLibraryFolder();

}  // namespace platform
