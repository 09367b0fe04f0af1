#include "platform/app/open_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/files/native_names.h"

namespace platform {

namespace {

// An entry's name as the file system holds it, and whether it is a folder.
constexpr int kNameRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;

QString ChildName(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString ParentFolder(const QString& name) {
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  return slash > 0 ? name.left(slash) : QStringLiteral("/");
}

QString BaseName(const QString& name) { return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1); }

// `folder` made absolute when it is a folder, else its deepest ancestor that is.
QString ExistingFolder(const QString& folder) {
  QString name = AbsoluteName(folder);
  while (name != QStringLiteral("/") && !IsFolder(name)) name = ParentFolder(name);
  return name;
}

// As desktops list them: by the name shown, letter case aside.
void SortByShownName(QStringList& names) {
  std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return ShownName(a).compare(ShownName(b), Qt::CaseInsensitive) < 0;
  });
}

// Matched as shown: a pattern is text, and the escaped bytes are no text.
// No pattern (a dialog without filters) lists every file.
bool Matches(const QList<QRegularExpression>& patterns, const QString& name) {
  const QString shown = ShownName(name);
  return patterns.isEmpty() ||
         std::any_of(patterns.begin(), patterns.end(), [&](const QRegularExpression& re) { return re.match(shown).hasMatch(); });
}

// Why `name` (typed as `typed`) cannot be opened, for the message box.
QString RefusalText(const QString& typed, const QString& name) {
  return Exists(name) ? typed + QStringLiteral("\nThis is not a file that can be opened.")
                      : typed + QStringLiteral("\nFile not found.\nPlease verify the correct file name was given.");
}

}  // namespace

OpenDialog::OpenDialog(const FileDialog& settings, QWidget* parent)
    : QDialog(parent), filters_(NameFilters(settings.Filter)), defaultExt_(settings.DefaultExt) {
  setWindowTitle(QStringLiteral("Open"));
  setModal(true);
  CreateControls();
  for (const NameFilter& f : filters_) TypeCombo->addItem(f.description);
  if (settings.FilterIndex >= 1 && settings.FilterIndex <= filters_.size())
    TypeCombo->setCurrentIndex(settings.FilterIndex - 1);
  connect(TypeCombo, &QComboBox::currentIndexChanged, this, [this] { ListFolder(); });
  // A preset name with its folder starts in that folder, as a name the user
  // chose last time does.
  const QString preset = settings.FileName;
  const QString presetFolder = preset.startsWith(QLatin1Char('/')) ? ParentFolder(AbsoluteName(preset)) : QString();
  const bool inPresetFolder = IsFolder(presetFolder);
  EnterFolder(inPresetFolder ? presetFolder : ExistingFolder(settings.InitialDir));
  if (!preset.isEmpty()) ShowPresetName(inPresetFolder ? BaseName(AbsoluteName(preset)) : preset);
  NameEdit->setFocus();
}

void OpenDialog::CreateControls() {
  LookIn = new QLineEdit(this);
  LookIn->setReadOnly(true);
  auto* lookInLabel = new QLabel(QStringLiteral("Look &in:"), this);
  lookInLabel->setBuddy(LookIn);  // a screen reader names each field by its label
  UpButton = new QToolButton(this);
  UpButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  UpButton->setToolTip(QStringLiteral("Up One Level"));
  UpButton->setAccessibleName(UpButton->toolTip());  // a picture only: the hint is its word
  Entries = new QListWidget(this);
  Entries->setAccessibleName(QStringLiteral("Folders and files"));
  NameEdit = new QLineEdit(this);
  auto* nameLabel = new QLabel(QStringLiteral("File &name:"), this);
  nameLabel->setBuddy(NameEdit);
  completions_ = new QStringListModel(this);
  auto* completer = new QCompleter(completions_, this);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  NameEdit->setCompleter(completer);
  TypeCombo = new QComboBox(this);
  auto* typeLabel = new QLabel(QStringLiteral("Files of &type:"), this);
  typeLabel->setBuddy(TypeCombo);
  OpenButton = new QPushButton(QStringLiteral("&Open"), this);
  OpenButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);

  auto* top = new QHBoxLayout;
  top->addWidget(lookInLabel);
  top->addWidget(LookIn, 1);
  top->addWidget(UpButton);
  auto* bottom = new QGridLayout;
  bottom->addWidget(nameLabel, 0, 0);
  bottom->addWidget(NameEdit, 0, 1);
  bottom->addWidget(OpenButton, 0, 2);
  bottom->addWidget(typeLabel, 1, 0);
  bottom->addWidget(TypeCombo, 1, 1);
  bottom->addWidget(CancelButton, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Entries, 1);
  layout->addLayout(bottom);
  resize(560, 380);

  connect(UpButton, &QToolButton::clicked, this, [this] { EnterFolder(ParentFolder(folder_)); });
  connect(Entries, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item && !item->data(kFolderRole).toBool()) NameEdit->setText(item->text());
  });
  connect(Entries, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { TakeEntry(item); });
  connect(OpenButton, &QPushButton::clicked, this, &OpenDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &OpenDialog::reject);
}

int OpenDialog::FilterIndex() const { return TypeCombo->currentIndex() + 1; }

void OpenDialog::EnterFolder(const QString& folder) {
  folder_ = folder;
  LookIn->setText(ShownName(folder));
  UpButton->setEnabled(folder != QStringLiteral("/"));
  NameEdit->clear();
  ListFolder();
}

// Folders first, then the files the chosen filter matches; names that begin
// with a dot stay hidden, as desktops keep them.
void OpenDialog::ListFolder() {
  QList<QRegularExpression> patterns;
  for (const QString& p : filters_.value(TypeCombo->currentIndex()).patterns)
    patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(p));
  QStringList folders, files;
  for (const QString& name : FolderEntries(folder_)) {
    if (name.startsWith(QLatin1Char('.'))) continue;
    const QString full = ChildName(folder_, name);
    if (IsFolder(full))
      folders << name;
    else if (IsRegularFile(full) && Matches(patterns, name))
      files << name;
  }
  SortByShownName(folders);
  SortByShownName(files);
  Entries->clear();
  AddEntries(folders, true);
  AddEntries(files, false);
  QStringList shown;
  for (int row = 0; row < Entries->count(); ++row) shown << Entries->item(row)->text();
  completions_->setStringList(shown);
}

void OpenDialog::AddEntries(const QStringList& names, bool folders) {
  const QIcon icon = style()->standardIcon(folders ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  for (const QString& name : names) {
    auto* item = new QListWidgetItem(icon, ShownName(name), Entries);
    item->setData(kNameRole, name);
    item->setData(kFolderRole, folders);
  }
}

void OpenDialog::ShowPresetName(const QString& name) {
  NameEdit->setText(ShownName(name));
  for (int row = 0; row < Entries->count(); ++row)
    if (Entries->item(row)->data(kNameRole).toString() == name) Entries->setCurrentRow(row);
}

// The listed entry shown as `shown`: the one selected when it is, since two
// names can differ only in bytes that both show as U+FFFD.
QListWidgetItem* OpenDialog::ListedEntry(const QString& shown) const {
  QListWidgetItem* current = Entries->currentItem();
  if (current && current->text() == shown) return current;
  for (int row = 0; row < Entries->count(); ++row)
    if (Entries->item(row)->text() == shown) return Entries->item(row);
  return nullptr;
}

void OpenDialog::TakeEntry(const QListWidgetItem* item) {
  const QString name = ChildName(folder_, item->data(kNameRole).toString());
  if (item->data(kFolderRole).toBool())
    EnterFolder(name);
  else
    Choose(name);
}

void OpenDialog::accept() {
  const QString typed = NameEdit->text();
  const QListWidgetItem* current = Entries->currentItem();
  // Return on a folder in the list, or Open with only a folder selected, enters it.
  if (current && current->data(kFolderRole).toBool() && (Entries->hasFocus() || typed.isEmpty())) {
    TakeEntry(current);
  } else if (const QListWidgetItem* listed = ListedEntry(typed)) {
    TakeEntry(listed);
  } else if (!typed.isEmpty()) {
    OpenTypedName(typed);
  }
}

// A name typed, or pasted as another window showed it (U+FFFD and all):
// absolute or in the folder listed; the default extension is tried for a
// name without one that names no file.
void OpenDialog::OpenTypedName(const QString& typed) {
  QString name = QDir::cleanPath(typed.startsWith(QLatin1Char('/')) ? typed : ChildName(folder_, typed));
  if (!Exists(name)) name = NameFromShown(name);
  const QString withExtension = name + QLatin1Char('.') + defaultExt_;
  if (IsFolder(name))
    EnterFolder(name);
  else if (IsRegularFile(name))
    Choose(name);
  else if (!defaultExt_.isEmpty() && !BaseName(name).contains(QLatin1Char('.')) && IsRegularFile(withExtension))
    Choose(withExtension);
  else
    QMessageBox::warning(this, windowTitle(), RefusalText(typed, name));
}

void OpenDialog::Choose(const QString& file) {
  chosen_ = file;
  QDialog::accept();
}

bool RunOpenDialog(FileDialog& d) {
  OpenDialog dialog(d, QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return false;
  d.FileName = dialog.ChosenName();
  if (dialog.FilterIndex() >= 1) d.FilterIndex = dialog.FilterIndex();
  return true;
}

}  // namespace platform
