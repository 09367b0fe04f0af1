#include "player/settings_file.h"

#include "platform/files/folders.h"
#include "platform/files/native_names.h"
#include "platform/settings/profile_file.h"

namespace player {

namespace {

const QString kPosition = QStringLiteral("Position");
const QString kExternal = QStringLiteral("External");
const QString kOther = QStringLiteral("Other");
const QString kVidWin = QStringLiteral("VidWin");

// The folder last used when the file has no Other/DefPath: the root folder,
// as a drive root stood for it on the desktop the format comes from.
const QString kDefaultDefPath = QStringLiteral("/");

// A boolean as the format writes it.
QString Flag(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }

// The keys of the HeldSettingsWrites that lives, if one does.
std::vector<platform::ProfileEntry>* held = nullptr;

// The keys in one replacement of the file, or held for a later one.
void Write(const std::vector<platform::ProfileEntry>& keys) {
  if (held) {
    held->insert(held->end(), keys.begin(), keys.end());
    return;
  }
  platform::ProfileFile(SettingsFilePath()).WriteStrings(keys);
}

// The readers' existence test: nothing is read without the file.
std::optional<platform::ProfileFile> OpenExisting() {
  const QString path = SettingsFilePath();
  if (!platform::IsRegularFile(path)) return std::nullopt;
  return platform::ProfileFile(path);
}

}  // namespace

QString SettingsFilePath() {
  QString folder = platform::ConfigHome();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QStringLiteral("TUNORA.INI");
}

std::optional<MainSettings> ReadMainSettings() {
  const auto ini = OpenExisting();
  if (!ini) return std::nullopt;
  MainSettings s;
  s.x = ini->ReadInteger(kPosition, QStringLiteral("X"), 20);
  s.y = ini->ReadInteger(kPosition, QStringLiteral("Y"), 1);
  s.mixer = ini->ReadString(kExternal, QStringLiteral("Mixer"), QStringLiteral("none"));
  s.defPath = ini->ReadString(kOther, QStringLiteral("DefPath"), kDefaultDefPath);
  s.autoExit = ini->ReadBool(kOther, QStringLiteral("AutoExit"), false);
  s.showSlider = ini->ReadBool(kOther, QStringLiteral("ShowSlider"), false);
  s.moveMode = ini->ReadBool(kOther, QStringLiteral("MoveMode"), false);
  s.loopFiles = ini->ReadBool(kOther, QStringLiteral("LoopFiles"), false);
  return s;
}

// One replacement of the file for all the keys: a large file shared with
// other programs is rewritten once, not once per key. A folder the format
// cannot hold (a line break in its name) is left out, the stored one kept.
void WriteMainSettings(const MainSettings& s) {
  std::vector<platform::ProfileEntry> keys = {
      {kPosition, QStringLiteral("X"), QString::number(s.x)},
      {kPosition, QStringLiteral("Y"), QString::number(s.y)},
      {kExternal, QStringLiteral("Mixer"), s.mixer},
  };
  if (platform::ProfileFile::Storable(s.defPath)) keys.push_back({kOther, QStringLiteral("DefPath"), s.defPath});
  keys.push_back({kOther, QStringLiteral("AutoExit"), Flag(s.autoExit)});
  keys.push_back({kOther, QStringLiteral("ShowSlider"), Flag(s.showSlider)});
  keys.push_back({kOther, QStringLiteral("MoveMode"), Flag(s.moveMode)});
  keys.push_back({kOther, QStringLiteral("LoopFiles"), Flag(s.loopFiles)});
  Write(keys);
}

std::optional<VidWinSettings> ReadVidWinSettings() {
  const auto ini = OpenExisting();
  if (!ini) return std::nullopt;
  VidWinSettings s;
  s.y = ini->ReadInteger(kVidWin, QStringLiteral("Y"), 0);
  s.x = ini->ReadInteger(kVidWin, QStringLiteral("X"), 0);
  s.height = ini->ReadInteger(kVidWin, QStringLiteral("height"), 0);
  s.width = ini->ReadInteger(kVidWin, QStringLiteral("width"), 0);
  s.maximized = ini->ReadBool(kVidWin, QStringLiteral("Maximized"), false);
  if (s.maximized) s.y = s.x = 0;  // a restore brings it back at the top left corner
  return s;
}

void WriteVidWinSettings(const VidWinSettings& s) {
  // The place and size stored before keep describing the restored window.
  if (s.maximized) return Write({{kVidWin, QStringLiteral("Maximized"), Flag(true)}});
  Write({
      {kVidWin, QStringLiteral("Y"), QString::number(s.y)},
      {kVidWin, QStringLiteral("X"), QString::number(s.x)},
      {kVidWin, QStringLiteral("height"), QString::number(s.height)},
      {kVidWin, QStringLiteral("width"), QString::number(s.width)},
      {kVidWin, QStringLiteral("Maximized"), Flag(false)},
  });
}

HeldSettingsWrites::HeldSettingsWrites() {
  Q_ASSERT(!held);
  held = &keys_;
}

HeldSettingsWrites::~HeldSettingsWrites() {
  if (held == &keys_) held = nullptr;
}

void HeldSettingsWrites::Commit() {
  held = nullptr;
  if (!keys_.empty()) platform::ProfileFile(SettingsFilePath()).WriteStrings(std::exchange(keys_, {}));
}

}  // namespace player
