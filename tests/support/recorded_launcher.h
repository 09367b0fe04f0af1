/*
 * Registers itself as the platform's launcher on construction, so launches requested through it
 * end up in two lists, each in call order, for a test to compare.
 */
#pragma once
// Records the programs started and the addresses opened, and starts nothing.
#include <vector>

#include "platform/desktop/launcher.h"

namespace testsupport {

struct Started {
  QString program;
  QStringList arguments;
  // Argument order counts: {"a", "b"} differs from {"b", "a"}.
  bool operator==(const Started&) const = default;
};

class RecordedLauncher : public platform::Launcher {
 public:
  RecordedLauncher() { platform::SetLauncher(this); }
  // Sets null, not the launcher registered before, so lifetimes of two recorders must not overlap.
  ~RecordedLauncher() override { platform::SetLauncher(nullptr); }

  void StartProgram(const QString& program, const QStringList& arguments) override {
    started_.push_back({program, arguments});
  }
  void OpenUrl(const QUrl& url) override { opened_.push_back(url); }

  // A live view: later starts appear in it and may invalidate references to its elements.
  const std::vector<Started>& started() const { return started_; }
  const std::vector<QUrl>& opened() const { return opened_; }

 private:
  std::vector<Started> started_;
  std::vector<QUrl> opened_;
};

}  // namespace testsupport
