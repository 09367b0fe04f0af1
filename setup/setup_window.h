#pragma once
// The setup program's one window: asks for the installation folder and the
// menu group, installs the player's files and creates the menu group.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/menu/dde_client.h"

namespace setup {

// The application's title: task bar text and caption of the error report.
inline const QString kApplicationTitle = QStringLiteral("Brevis setup");

// The product name with version; set when the window is created.
extern QString ProductTitle;

class TForm1;
// The one setup window, alive from its creation until the process ends.
extern TForm1* Form1;

// An edit box that selects its whole text when it receives the focus.
class AutoSelectEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  // Free bytes on the file system that would hold a folder; -1 when unknown.
  using FreeSpaceQuery = std::function<qint64(const QString& folder)>;

  explicit TForm1(FreeSpaceQuery freeSpace = {});
  ~TForm1() override;

  QPushButton* BitBtn1;  // Install
  QPushButton* BitBtn2;  // Cancel
  QLabel* Label1;
  AutoSelectEdit* dirbox;
  QLabel* Label2;
  AutoSelectEdit* groupbox;
  QLabel* Label3;
  QWidget* Bevel1;
  QPushButton* BitBtn3;  // Close
  platform::DdeClientConv DdeClientConv1;

  void FormCreate();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  bool InputGiven();
  bool EnoughFreeSpace();
  bool EnterInstallFolder(bool& SetupFailed, bool& DirMessageShown);
  void HideInputControls();
  void ProvideControlsLibrary(const QString& sourceFolder);
  void CreateMenuGroup(const QString& installFolder);
  bool SendCommand(const QString& name, const QStringList& arguments);
  void SelectFolderText(bool takeFocus);

  FreeSpaceQuery freeSpace_;
  bool installing_ = false;
  bool centred_ = false;
};

// The end screens.
void ShowSetupComplete();
void ShowSetupErrors();

// True when the named file can be opened for reading and the name is not empty.
bool FilePresent(const QString& fileName);
// Copies sourceFolder + fileName to targetFolder + fileName (both folders
// end with "/"), then lets the window process its pending events. Copy
// errors are left to the general error report.
void CopyInstallFile(const QString& sourceFolder, const QString& targetFolder, const QString& fileName);

// The folder the medium is read from: the current directory, with "/"
// appended unless it is the root.
QString SourceFolder();
// One argument of a command as the desktop's group-and-item service reads it
// back: quoted when it holds a comma or a parenthesis, or starts with a quote
// or starts or ends with a blank. Null when no text can carry it: a control
// or format character (platform::HoldsHiddenCharacters), a quote in an
// argument that needs quotes, or a byte of a name that is not text.
std::optional<QString> CommandArgument(const QString& text);
// The folder text offered at start and after an empty input.
QString DefaultFolder();

}  // namespace setup
