#include "platform/app/file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <algorithm>

#include "platform/files/native_names.h"

namespace platform {

namespace {

FileDialogs* replacement = nullptr;

// "*.WAV" becomes "*.[wW][aA][vV]": both the Qt and the native dialogs
// understand bracket classes.
QString CaseFreePattern(const QString& pattern) {
  QString out;
  for (const QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper())
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    else
      out += c;
  }
  return out;
}

// The toolkit's dialog tests a chosen name in its text form, in which a file
// whose name is not UTF-8 does not exist: it would refuse that file as not
// found. Such a file, found by the name the dialog shows, is accepted here.
class NativeNameFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList files = selectedFiles();
    const auto foundByShownName = [](const QString& shown) {
      const QString name = NameFromShown(shown);
      return name != shown && IsRegularFile(name);
    };
    if (acceptMode() == AcceptOpen && !files.isEmpty() && std::all_of(files.begin(), files.end(), foundByShownName))
      QDialog::accept();
    else
      QFileDialog::accept();
  }
};

}  // namespace

bool FileDialog::Execute() {
  static QtFileDialogs real;
  return (replacement ? *replacement : real).Run(*this);
}

void SetFileDialogs(FileDialogs* dialogs) { replacement = dialogs; }

// "*.*" means every file on the desktop the filters were written for, also
// one without a dot; as a pattern here it would need the dot.
QStringList QtPatterns(const QString& patterns) {
  QStringList out;
  for (const QString& p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString pattern = p.trimmed();
    out << (pattern == QStringLiteral("*.*") ? QStringLiteral("*") : CaseFreePattern(pattern));
  }
  return out;
}

QStringList QtNameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + QtPatterns(parts[i + 1]).join(QLatin1Char(' ')) + QLatin1Char(')');
  // A last entry without a description ("*.mpg") is its own pattern.
  if (parts.size() % 2 == 1 && !parts.last().isEmpty())
    filters << parts.last() + QStringLiteral(" (") + QtPatterns(parts.last()).join(QLatin1Char(' ')) + QLatin1Char(')');
  return filters;
}

bool QtFileDialogs::Run(FileDialog& d) {
  NativeNameFileDialog dialog(QApplication::activeWindow());
  const bool save = d.kind() == FileDialog::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The descriptions already name their patterns; the case-free patterns stay hidden.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  const QStringList filters = QtNameFilters(d.Filter);
  dialog.setNameFilters(filters);
  if (d.FilterIndex >= 1 && d.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[d.FilterIndex - 1]);
  dialog.setDefaultSuffix(d.DefaultExt);
  // The toolkit holds names as text: a byte that is not UTF-8 goes in as
  // U+FFFD (a folder so named cannot be entered) and comes back so.
  if (!d.InitialDir.isEmpty()) dialog.setDirectory(ShownFolder(d.InitialDir));
  if (!d.FileName.isEmpty()) dialog.selectFile(ShownName(d.FileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  d.FileName = NameFromShown(dialog.selectedFiles().constFirst());
  const int chosen = filters.indexOf(dialog.selectedNameFilter());
  if (chosen >= 0) d.FilterIndex = chosen + 1;
  return true;
}

}  // namespace platform
