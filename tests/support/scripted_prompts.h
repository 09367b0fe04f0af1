#pragma once
// Answers modal questions from a queue and records what was asked.
#include <QStringList>
#include <deque>

#include "platform/prompts.h"

namespace testsupport {

struct Asked {
  QString kind;  // "Warning", "Information" or "Error:<caption>"
  QString text;
  bool operator==(const Asked&) const = default;
};

class ScriptedPrompts : public platform::Prompts {
 public:
  void queue(platform::Answer a) { answers_.push_back(a); }
  const std::vector<Asked>& asked() const { return asked_; }
  void clear() { asked_.clear(); }

  platform::Answer Warning(const QString& text) override { return record("Warning", text); }
  platform::Answer Information(const QString& text) override { return record("Information", text); }
  void Error(const QString& caption, const QString& text) override { record("Error:" + caption, text); }

 private:
  platform::Answer record(const QString& kind, const QString& text) {
    asked_.push_back({kind, text});
    if (answers_.empty()) return platform::Answer::Ok;
    const auto a = answers_.front();
    answers_.pop_front();
    return a;
  }
  std::deque<platform::Answer> answers_;
  std::vector<Asked> asked_;
};

}  // namespace testsupport
