#pragma once
// The open and save dialogs. A dialog object keeps its settings and the name
// last chosen between uses, as the desktop's common dialogs do; showing it
// goes through an interface that tests can answer.
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

class FileDialog {
 public:
  enum Kind { Open, Save };
  explicit FileDialog(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }

  // "description|patterns|description|patterns...", patterns separated by ';'.
  QString Filter;
  // The entry selected, counted from 1; updated by the user's choice.
  int FilterIndex = 1;
  // Appended (with a dot) to a typed name that has no extension.
  QString DefaultExt;
  // Where the dialog starts; empty: the platform's default folder.
  QString InitialDir;
  // The name last chosen; a cancelled dialog leaves it unchanged.
  QString FileName;

  // Shows the dialog modally; true when the user chose a name.
  bool Execute();

 private:
  Kind kind_;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Shows `dialog`; on a choice stores the name and filter index in it.
  virtual bool Run(FileDialog& dialog) = 0;
};

// The real dialogs: Open is the program's own (OpenDialog), which lists
// names that are not UTF-8; Save is the toolkit's QFileDialog.
class QtFileDialogs : public FileDialogs {
 public:
  bool Run(FileDialog& dialog) override;
};

// Replaces the dialogs for the whole program; null brings back the real ones.
void SetFileDialogs(FileDialogs* dialogs);

// One entry of a Filter: its description as written, its patterns as
// QtPatterns gives them.
struct NameFilter {
  QString description;
  QStringList patterns;
};
QList<NameFilter> NameFilters(const QString& filter);
// Name filters for QFileDialog from a Filter: the descriptions as written,
// and patterns that ignore letter case, because a filter such as *.WAV is
// meant to find song.wav too; "*.*" lists every file.
QStringList QtNameFilters(const QString& filter);
// The patterns of one filter entry as QtNameFilters gives them.
QStringList QtPatterns(const QString& patterns);

}  // namespace platform
