#include "platform/app/file_dialog.h"

#include <QApplication>
#include <QFileDialog>

#include "platform/app/open_dialog.h"
#include "platform/files/native_names.h"

namespace platform {

namespace {

FileDialogs* replacement = nullptr;

// "*.WAV" becomes "*.[wW][aA][vV]": QFileDialog and the Open dialog's
// wildcards both understand bracket classes.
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

// The toolkit's dialog, which holds names as text: a byte that is not UTF-8
// goes in as U+FFFD (a folder so named cannot be entered) and comes back so.
bool RunSaveDialog(FileDialog& d) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The descriptions already name their patterns; the case-free patterns stay hidden.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  const QStringList filters = QtNameFilters(d.Filter);
  dialog.setNameFilters(filters);
  if (d.FilterIndex >= 1 && d.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[d.FilterIndex - 1]);
  dialog.setDefaultSuffix(d.DefaultExt);
  if (!d.InitialDir.isEmpty()) dialog.setDirectory(ShownFolder(d.InitialDir));
  if (!d.FileName.isEmpty()) dialog.selectFile(ShownName(d.FileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  d.FileName = NameFromShown(dialog.selectedFiles().constFirst());
  const int chosen = filters.indexOf(dialog.selectedNameFilter());
  if (chosen >= 0) d.FilterIndex = chosen + 1;
  return true;
}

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

QList<NameFilter> NameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QList<NameFilter> filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) filters.append({parts[i], QtPatterns(parts[i + 1])});
  // A last entry without a description ("*.mpg") is its own pattern.
  if (parts.size() % 2 == 1 && !parts.last().isEmpty()) filters.append({parts.last(), QtPatterns(parts.last())});
  return filters;
}

QStringList QtNameFilters(const QString& filter) {
  QStringList filters;
  for (const NameFilter& f : NameFilters(filter))
    filters << f.description + QStringLiteral(" (") + f.patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  return filters;
}

bool QtFileDialogs::Run(FileDialog& d) { return d.kind() == FileDialog::Open ? RunOpenDialog(d) : RunSaveDialog(d); }

}  // namespace platform
