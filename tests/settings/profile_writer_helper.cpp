// Writes keys through ProfileFile from a separate process, for the tests of
// concurrent writers and of writers killed in the middle of a write.
//   profile_writer_helper loop <file>
//       from the stored Loop/A on, writes A=n then B=n for n = A+1, A+2, ...
//       until killed; so A is always B or B+1
//   profile_writer_helper keys <file> <section> <prefix> <count>
//       writes <prefix>0=0 ... <prefix><count-1>=<count-1>, one key at a time
// With "batch" after the mode, each pair of keys (A and B; two consecutive
// keys) is written as one batch: then A is always B.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "platform/settings/profile_file.h"

namespace {

bool batch = false;

// The two keys, one by one or as one batch.
void WritePair(const QString& file, const QString& section, const QString& k1, int v1, const QString& k2, int v2) {
  platform::ProfileFile ini(file);
  if (batch) {
    ini.WriteStrings({{section, k1, QString::number(v1)}, {section, k2, QString::number(v2)}});
  } else {
    ini.WriteInteger(section, k1, v1);
    ini.WriteInteger(section, k2, v2);
  }
}

int Loop(const QString& file) {
  // An earlier run killed between A and B: finish its pair first.
  const int start = platform::ProfileFile(file).ReadInteger("Loop", "A", 0);
  if (start > 0 && platform::ProfileFile(file).ReadInteger("Loop", "B", 0) != start) {
    platform::ProfileFile(file).WriteInteger("Loop", "B", start);
  }
  for (int n = start + 1;; ++n) WritePair(file, "Loop", "A", n, "B", n);
}

int Keys(const QString& file, const QString& section, const QString& prefix, int count) {
  for (int i = 0; i + 1 < count; i += 2)
    WritePair(file, section, prefix + QString::number(i), i, prefix + QString::number(i + 1), i + 1);
  if (count % 2) platform::ProfileFile(file).WriteInteger(section, prefix + QString::number(count - 1), count - 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[2]) == "batch") {
    batch = true;
    for (int i = 2; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --argc;
  }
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
  std::fprintf(stderr, "usage: %s loop [batch] <file> | keys [batch] <file> <section> <prefix> <count>\n", argv[0]);
  return 2;
}
