#pragma once
// Answers modal questions from a queue and records what was asked.
#include <QStringList>
#include <deque>

#include "platform/app/prompts.h"

namespace testsupport {

struct Asked {
  QString kind;  // "Warning", "Information" or "Error:<caption>"
  QString text;
  QString detail = {};  // a warning's detail text; tests that care compare it themselves
  bool operator==(const Asked& other) const { return kind == other.kind && text == other.text; }
};

class ScriptedPrompts : public platform::Prompts {
 public:
  void queue(platform::Answer a) { answers_.push_back(a); }
  const std::vector<Asked>& asked() const { return asked_; }
  void clear() { asked_.clear(); }

  platform::Answer Warning(const QString& text, const QString& detail = {}) override {
    return record("Warning", text, detail);
  }
  platform::Answer Information(const QString& text) override { return record("Information", text); }
  void Error(const QString& caption, const QString& text) override { record("Error:" + caption, text); }

 private:
  platform::Answer record(const QString& kind, const QString& text, const QString& detail = {}) {
    asked_.push_back({kind, text, detail});
    if (answers_.empty()) return platform::Answer::Ok;
    const auto a = answers_.front();
    answers_.pop_front();
    return a;
  }
  std::deque<platform::Answer> answers_;
  std::vector<Asked> asked_;
};

}  // namespace testsupport
