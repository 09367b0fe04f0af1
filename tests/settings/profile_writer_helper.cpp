// Writes keys through ProfileFile from a separate process, for the tests of
// concurrent writers and of writers killed in the middle of a write.
//   profile_writer_helper loop <file>
//       from the stored Loop/A on, writes A=n then B=n for n = A+1, A+2, ...
//       until killed; so A is always B or B+1
//   profile_writer_helper keys <file> <section> <prefix> <count>
//       writes <prefix>0=0 ... <prefix><count-1>=<count-1>, one key at a time
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "platform/profile_file.h"

namespace {

int Loop(const QString& file) {
  // An earlier run killed between A and B: finish its pair first.
  const int start = platform::ProfileFile(file).ReadInteger("Loop", "A", 0);
  if (start > 0 && platform::ProfileFile(file).ReadInteger("Loop", "B", 0) != start) {
    platform::ProfileFile(file).WriteInteger("Loop", "B", start);
  }
  for (int n = start + 1;; ++n) {
    platform::ProfileFile ini(file);
    ini.WriteInteger("Loop", "A", n);
    ini.WriteInteger("Loop", "B", n);
  }
}

int Keys(const QString& file, const QString& section, const QString& prefix, int count) {
  for (int i = 0; i < count; ++i) platform::ProfileFile(file).WriteInteger(section, prefix + QString::number(i), i);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string_view(argv[1]) == "loop") return Loop(QString::fromLocal8Bit(argv[2]));
    if (argc == 6 && std::string_view(argv[1]) == "keys") {
      return Keys(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                  std::atoi(argv[5]));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: %s loop <file> | keys <file> <section> <prefix> <count>\n", argv[0]);
  return 2;
}
