#pragma once
// Removes a folder with everything in it by the bytes of the names, also
// names that are not UTF-8, which QTemporaryDir cannot remove.
#include <ftw.h>
#include <stdio.h>

#include <QByteArray>

namespace testsupport {

inline void RemoveTree(const QByteArray& path) {
  ::nftw(
      path.constData(), [](const char* name, const struct stat*, int, FTW*) { return ::remove(name), 0; }, 16,
      FTW_DEPTH | FTW_PHYS);
}

}  // namespace testsupport
