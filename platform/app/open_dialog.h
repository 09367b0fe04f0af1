#pragma once
// The Open dialog. The toolkit's file dialog lists folders through its own
// directory iterator, which leaves out every name that is not UTF-8, so a
// file from an old disk could not be chosen in it. This one lists through
// FolderEntries: such a name shows with U+FFFD where its odd bytes are, and
// the choice names the file byte for byte.
#include <QDialog>
#include <QList>
#include <QString>

#include "platform/app/file_dialog.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStringListModel;
class QToolButton;

namespace platform {

class OpenDialog : public QDialog {
  Q_OBJECT

 public:
  // Filters, filter index, start folder and preset name from `settings`.
  OpenDialog(const FileDialog& settings, QWidget* parent);

  // The folder listed, as the file system names it.
  QString Folder() const { return folder_; }
  // The file chosen, as the file system names it; empty until one is.
  QString ChosenName() const { return chosen_; }
  // The filter entry chosen, counted from 1.
  int FilterIndex() const;

  // Open: the entry or name in the name field. A folder is entered, a file
  // chosen; a name that is neither is reported and the dialog stays.
  void accept() override;

  QLineEdit* LookIn;
  QToolButton* UpButton;
  QListWidget* Entries;
  QLineEdit* NameEdit;
  QComboBox* TypeCombo;
  QPushButton* OpenButton;
  QPushButton* CancelButton;

 private:
  void CreateControls();
  // Lists `folder` (a name as the file system holds it).
  void EnterFolder(const QString& folder);
  void ListFolder();
  void AddEntries(const QStringList& names, bool folders);
  void ShowPresetName(const QString& name);
  QListWidgetItem* ListedEntry(const QString& shown) const;
  void TakeEntry(const QListWidgetItem* item);
  void OpenTypedName(const QString& typed);
  void Choose(const QString& file);

  QList<NameFilter> filters_;
  QString defaultExt_;
  QString folder_;
  QString chosen_;
  QStringListModel* completions_;
};

// Shows the Open dialog for `d`; on a choice stores the name and filter index in it.
bool RunOpenDialog(FileDialog& d);

}  // namespace platform
