#pragma once
// Modal questions to the user, behind an interface so tests can answer them.
#include <QString>

namespace platform {

enum class Answer { Ok, Cancel };

class Prompts {
 public:
  virtual ~Prompts() = default;
  // Single OK button; Enter and Escape answer Ok, the close box answers Cancel.
  // `detail`, when given, is shown on request below the text (the cause).
  virtual Answer Warning(const QString& text, const QString& detail = {}) = 0;  // caption "Warning"
  virtual Answer Information(const QString& text) = 0;  // caption "Information"
  virtual void Error(const QString& caption, const QString& text) = 0;
};

// The real message boxes.
class MessageBoxPrompts : public Prompts {
 public:
  Answer Warning(const QString& text, const QString& detail = {}) override;
  Answer Information(const QString& text) override;
  void Error(const QString& caption, const QString& text) override;
};

}  // namespace platform
