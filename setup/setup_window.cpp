/*
 * Builds the setup window and runs the installation behind its Install button. A press checks the
 * two boxes and the free space, enters or creates the target folder, copies the files, and then
 * sends text commands over a DDE link to make the menu group and its items. The steps share the
 * window's boxes, the process's current directory and the global Form1, through which the end
 * screens reach the controls. The source folder is the current directory at the moment of the
 * press, so it has to be read before the target folder is entered. Message boxes report refused
 * input and failed steps, and the last screen leaves just a Close button.
 */
#include "setup/setup_window.h"

#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScreen>

#include "platform/app/application.h"
#include "platform/app/prompts.h"
#include "platform/files/directories.h"
#include "platform/files/file_copy.h"
#include "platform/files/folders.h"
#include "platform/files/native_names.h"

namespace setup {

QString ProductTitle;
TForm1* Form1 = nullptr;

namespace {

// The medium's files. The player is "tunora" on the medium and in the menu.
const QString kPlayerFile = QStringLiteral("tunora");
const QString kDescriptionFile = QStringLiteral("desctuno.txt");
const QString kLibraryFile = QStringLiteral("ctl3d32.dll");
// Ends with a slash because paths are joined here by plain concatenation: "/media/cd/" + "dll/" +
// "ctl3d32.dll".
const QString kLibrarySubfolder = QStringLiteral("dll/");
const QString kDefaultGroup = QStringLiteral("Brevis");
// Commands are copied into a buffer of 256 characters with its terminator.
constexpr qsizetype kCommandBuffer = 256;

platform::Prompts& prompts() { return platform::Application::instance()->prompts(); }

// Sizes are in pixels, not points, to match the fixed pixel places in CreateControls.
QFont fontOf(const char* family, int pixels) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixels);
  return font;
}

// The parent owns the new button and deletes it with itself; the same holds for label() and
// editBox().
QPushButton* button(QWidget* parent, const QString& caption, const QRect& place) {
  auto* b = new QPushButton(caption, parent);
  b->setGeometry(place);
  b->setAutoDefault(true);  // a focused button takes Enter
  return b;
}

QLabel* label(QWidget* parent, const QString& text, const QRect& place) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(place);
  return l;
}

AutoSelectEdit* editBox(QWidget* parent, const QString& text, const QRect& place) {
  auto* e = new AutoSelectEdit(text, parent);
  e->setFont(fontOf("MS Sans Serif", 13));
  e->setGeometry(place);
  return e;
}

// Form1 must be set, as it is used unchecked. The label is resized to its new text before it is
// moved, since the move centres it by its width: a frame 380 wide and a label 200 wide give x =
// 190 - 100 = 90.
void showEndScreen(const QString& text) {
  Form1->Label1->setText(text);
  Form1->Label1->adjustSize();
  Form1->Label1->move(Form1->frameGeometry().width() / 2 - Form1->Label1->width() / 2, Form1->Label1->y());
  Form1->BitBtn1->hide();
  Form1->BitBtn2->hide();
  Form1->BitBtn3->show();
}

}  // namespace

void AutoSelectEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Focus that comes from a mouse click selects nothing, so the click can place the cursor within
  // the text.
  if (event->reason() != Qt::MouseFocusReason) selectAll();
}

// An empty query is replaced by platform::FreeDiskSpace; passing another lets a caller decide what
// space is reported. CreateControls must run before FormCreate, which writes to Label1.
TForm1::TForm1(FreeSpaceQuery freeSpace)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      freeSpace_(freeSpace ? std::move(freeSpace) : platform::FreeDiskSpace) {
  Form1 = this;
  CreateControls();
  DdeClientConv1.ServiceApplication = QStringLiteral("Program Manager");
  DdeClientConv1.SetLink(QStringLiteral("progman"), QString());
  DdeClientConv1.Loaded();
  FormCreate();
}

TForm1::~TForm1() {
  // Cleared only while it still points here, so a window created later keeps its registration.
  if (Form1 == this) Form1 = nullptr;
}

// The window as designed: places, texts, tab order.
void TForm1::CreateControls() {
  setFixedSize(380, 283);
  setFont(fontOf("MS Sans Serif", 11));
  QPalette black = palette();
  black.setColor(QPalette::WindowText, Qt::black);
  setPalette(black);

  BitBtn1 = button(this, QStringLiteral("Install"), {120, 224, 73, 33});
  BitBtn1->setDefault(true);
  BitBtn2 = button(this, QStringLiteral("Cancel"), {192, 224, 73, 33});
  Label1 = label(this, QString(), {16, 16, 260, 24});
  Label1->setFont(fontOf("Arial", 21));
  dirbox = editBox(this, DefaultFolder(), {32, 104, 313, 24});
  Label2 = label(this, QStringLiteral("Installation directory:"), {32, 80, 96, 13});
  // Replaces the designed size with the one the text needs in the font in use.
  Label2->adjustSize();
  groupbox = editBox(this, kDefaultGroup, {32, 168, 313, 24});
  Label3 = label(this, QStringLiteral("Place icon in Start  Menu group: "), {32, 144, 155, 13});
  Label3->adjustSize();
  auto* bevel = new QFrame(this);
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  bevel->setGeometry(16, 64, 345, 145);
  bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
  bevel->lower();  // drawn beneath the boxes it frames
  Bevel1 = bevel;
  BitBtn3 = button(this, QStringLiteral("Close"), {152, 224, 73, 33});
  BitBtn3->setDefault(true);
  // Close overlaps the places of Install and Cancel, so it stays hidden until showEndScreen hides
  // those two.
  BitBtn3->hide();

  // Each call puts its second widget right after its first, so the chain is built from front to
  // back.
  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, dirbox);
  setTabOrder(dirbox, groupbox);
  setTabOrder(groupbox, BitBtn3);
  BitBtn1->setFocus();

  // Wraps a handler so that a click runs it inside Application::Guarded. The handler pointer is
  // captured by value because the slot outlives this function.
  const auto guarded = [this](void (TForm1::*handler)()) {
    return [this, handler] { platform::Application::instance()->Guarded([&] { (this->*handler)(); }); };
  };
  connect(BitBtn1, &QPushButton::clicked, this, guarded(&TForm1::BitBtn1Click));
  connect(BitBtn2, &QPushButton::clicked, this, guarded(&TForm1::BitBtn2Click));
  connect(BitBtn3, &QPushButton::clicked, this, guarded(&TForm1::BitBtn3Click));
}

void TForm1::FormCreate() {
  ProductTitle = QStringLiteral("Tunora 1.25");
  Label1->setText("Welcome to " + ProductTitle + " Setup!");
  Label1->adjustSize();
  setWindowTitle(ProductTitle + " Setup");
}

// Install: input check, free space, folder, copies, library, menu group.
void TForm1::BitBtn1Click() {
  // Events are processed between copies; a second press meanwhile is ignored.
  if (installing_) return;
  installing_ = true;
  // Resets the flag on every way out, early returns and exceptions included; otherwise Install
  // would stay dead after refused input.
  const auto idle = qScopeGuard([this] { installing_ = false; });

  bool SetupFailed = false;
  bool DirMessageShown = false;
  // Must be read first: EnterInstallFolder changes the current directory, after which SourceFolder
  // would name the target.
  const QString sourceFolder = SourceFolder();
  if (!InputGiven() || !EnoughFreeSpace()) return;
  if (EnterInstallFolder(SetupFailed, DirMessageShown)) {
    const QString installFolder = dirbox->text() + '/';
    HideInputControls();
    CopyInstallFile(sourceFolder, installFolder, kPlayerFile);
    CopyInstallFile(sourceFolder, installFolder, kDescriptionFile);
    ProvideControlsLibrary(sourceFolder);
    CreateMenuGroup(installFolder);
    DdeClientConv1.CloseLink();
  }
  // Only EnterInstallFolder sets SetupFailed. A menu command that fails shows its own message, and
  // the completion screen still follows.
  if (SetupFailed)
    ShowSetupErrors();
  else
    ShowSetupComplete();
}

void TForm1::BitBtn2Click() { platform::Application::instance()->Terminate(); }

void TForm1::BitBtn3Click() { platform::Application::instance()->Terminate(); }

// Both boxes must hold text (blanks count); otherwise both are reset.
bool TForm1::InputGiven() {
  if (!dirbox->text().isEmpty() && !groupbox->text().isEmpty()) return true;
  prompts().Information(QStringLiteral("You did not specify a directory or a Start Menu group!"));
  groupbox->setText(kDefaultGroup);
  dirbox->setText(DefaultFolder());
  return false;
}

bool TForm1::EnoughFreeSpace() {
  // The limit is 1,000,000 bytes: 999,999 is refused, and so is the -1 of an unknown size, which
  // is why the message also speaks of write protection.
  const qint64 free = freeSpace_(dirbox->text());
  if (free >= 1000000) return true;
  prompts().Information(
      QStringLiteral("Specified drive does not have enough free space or drive is write protected. "));
  SelectFolderText(false);
  return false;
}

// Enters the folder, creating its last level when needed. Returns true when
// it is ready; "Could not create directory." is shown at most once.
bool TForm1::EnterInstallFolder(bool& SetupFailed, bool& DirMessageShown) {
  const QString folder = dirbox->text();
  const QString message = QStringLiteral("Could not create directory.");
  // Entering the folder doubles as the test that it exists, so an existing folder is never created
  // again.
  if (!platform::SetCurrentDirectory(folder)) {
    if (!platform::CreateDirectory(folder)) {
      prompts().Warning(message);
      DirMessageShown = true;
      SetupFailed = true;
      SelectFolderText(true);
    }
    // Tried even after a failed creation, but success here does not clear SetupFailed.
    // DirMessageShown keeps a second failure from repeating the message.
    if (!platform::SetCurrentDirectory(folder)) {
      if (!DirMessageShown) prompts().Warning(message);
      SelectFolderText(true);
      SetupFailed = true;
    }
  }
  return !SetupFailed;
}

void TForm1::HideInputControls() {
  // The casts give the braced list one element type, which the two widget classes would not yield
  // by themselves.
  for (QWidget* w : {static_cast<QWidget*>(dirbox), static_cast<QWidget*>(groupbox), static_cast<QWidget*>(Label2),
                     static_cast<QWidget*>(Label3)})
    w->hide();
}

// The library is copied only when missing; one that is there is never replaced.
void TForm1::ProvideControlsLibrary(const QString& sourceFolder) {
  const QString systemFolder = platform::SystemLibraryFolder();
  if (FilePresent(systemFolder + '/' + kLibraryFile)) return;
  platform::CreatePath(systemFolder);  // a failure shows as the copy's error
  CopyInstallFile(sourceFolder + kLibrarySubfolder, systemFolder + '/', kLibraryFile);
}

// The group, then the player's item, then the manual's; every command is tried.
void TForm1::CreateMenuGroup(const QString& installFolder) {
  // The link must be open before the first SendCommand; BitBtn1Click closes it afterwards.
  DdeClientConv1.OpenLink();
  if (!SendCommand(QStringLiteral("CreateGroup"), {groupbox->text()}))
    prompts().Information(QStringLiteral("Failed to create Start Menu group."));
  const QString player = installFolder + kPlayerFile;
  const QString manual = installFolder + kDescriptionFile;
  // For "/opt/Brevis/" the first item becomes [AddItem(/opt/Brevis/tunora,Tunora
  // 1.25,/opt/Brevis/tunora,0,0,0)].
  const QStringList items[] = {
      {player, ProductTitle, player, "0", "0", "0"},
      {manual, ProductTitle + " manual", manual, "0", "0", "0"},
  };
  for (const QStringList& item : items)
    if (!SendCommand(QStringLiteral("AddItem"), item))
      prompts().Information(QStringLiteral("Failed to create Start Menu Shortcut."));
}

// "[Name(arg,...)]" with CR LF. A command that cannot be written (see
// CommandArgument) or does not fit the buffer whole is not sent: a cut one
// would reach the shell without its closing brackets.
bool TForm1::SendCommand(const QString& name, const QStringList& arguments) {
  QStringList written;
  for (const QString& argument : arguments) {
    const auto text = CommandArgument(argument);
    if (!text) return false;
    written << *text;
  }
  const QString command = '[' + name + '(' + written.join(',') + ")]\r\n";
  // Counts whole code points, CR LF included, so at most 255 fit beside the terminator. The
  // player's path appears twice in its item, next to 32 other characters: an unquoted path of 111
  // gives 254 and is sent, one of 112 gives 256 and is not.
  return command.toUcs4().size() < kCommandBuffer && DdeClientConv1.ExecuteMacro(command.toUtf8(), false);
}

void TForm1::SelectFolderText(bool takeFocus) {
  if (takeFocus) dirbox->setFocus();
  // Needed even after setFocus, which brings no focus event when the box already has the focus.
  dirbox->selectAll();
}

// Enter presses the shown default button, Escape the Cancel button.
void TForm1::keyPressEvent(QKeyEvent* event) {
  // Receives the keys that the focused child leaves unhandled, such as Enter in an edit box.
  // Visibility picks the target, so the same key means Install before the end screen and Close on
  // it.
  QPushButton* target = nullptr;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    target = BitBtn1->isVisible() ? BitBtn1 : BitBtn3->isVisible() ? BitBtn3 : nullptr;
  else if (event->key() == Qt::Key_Escape && BitBtn2->isVisible())
    target = BitBtn2;
  if (target)
    target->click();
  else
    QWidget::keyPressEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Centres on the first showing only; later ones keep the place the user gave the window.
  if (centred_) return;
  centred_ = true;
  QRect frame = frameGeometry();
  frame.moveCenter(screen()->availableGeometry().center());
  move(frame.topLeft());
}

void ShowSetupComplete() { showEndScreen(ProductTitle + " setup complete!"); }

void ShowSetupErrors() { showEndScreen(QStringLiteral("Errors encountered!")); }

bool FilePresent(const QString& fileName) { return !fileName.isEmpty() && platform::CanOpenForReading(fileName); }

void CopyInstallFile(const QString& sourceFolder, const QString& targetFolder, const QString& fileName) {
  platform::CopyFile(sourceFolder + fileName, targetFolder + fileName);
  QCoreApplication::processEvents();
}

// "/media/cd" gives "/media/cd/", while "/" stays as it is instead of becoming "//".
QString SourceFolder() {
  const QString current = platform::CurrentDirectory();
  return current == "/" ? current : current + '/';
}

std::optional<QString> CommandArgument(const QString& text) {
  if (platform::HoldsHiddenCharacters(text) || !platform::IsTextName(text)) return std::nullopt;
  // A comma or parenthesis would otherwise be read as part of the command: Games, Old is sent as
  // "Games, Old" in quotes. A quote inside a plain argument, as in 12" Mix, needs no quoting and
  // passes unchanged, but 12" Mix, Old yields null.
  const bool needsQuotes = text.contains(',') || text.contains('(') || text.contains(')') || text.startsWith('"') ||
                           text != text.trimmed();
  if (!needsQuotes) return text;
  if (text.contains('"')) return std::nullopt;
  return '"' + text + '"';
}

QString DefaultFolder() { return platform::HomeFolder() + QStringLiteral("/Brevis"); }

}  // namespace setup
