#pragma once
// Answers the open and save dialogs from a queue and records each showing.
#include <deque>
#include <optional>
#include <vector>

#include "platform/app/file_dialog.h"

namespace testsupport {

// The dialog's settings at the moment it was shown.
struct Shown {
  platform::FileDialog::Kind kind;
  QString filter;
  int filterIndex;
  QString defaultExt;
  QString initialDir;
  QString fileName;
};

class ScriptedFileDialogs : public platform::FileDialogs {
 public:
  ScriptedFileDialogs() { platform::SetFileDialogs(this); }
  ~ScriptedFileDialogs() override { platform::SetFileDialogs(nullptr); }

  // A name to choose; nullopt cancels. An empty queue cancels.
  void queue(std::optional<QString> answer) { answers_.push_back(std::move(answer)); }
  const std::vector<Shown>& shown() const { return shown_; }

  bool Run(platform::FileDialog& d) override {
    shown_.push_back({d.kind(), d.Filter, d.FilterIndex, d.DefaultExt, d.InitialDir, d.FileName});
    std::optional<QString> answer;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    if (!answer) return false;
    d.FileName = *answer;
    return true;
  }

 private:
  std::deque<std::optional<QString>> answers_;
  std::vector<Shown> shown_;
};

}  // namespace testsupport
