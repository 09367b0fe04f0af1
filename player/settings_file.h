#pragma once
// The player's four sequences on TUNORA.INI. Plain values in and out, so the
// windows apply them and the sequences are tested without any window.
// Writers throw platform::EIniFileError (platform/profile_file.h), "Unable to
// write to <path>", when the system refuses a write; keys after the failing
// one are not written.
#include <QString>
#include <optional>
#include <vector>

#include "platform/settings/profile_file.h"

namespace player {

// Sections Position, External, Other.
struct MainSettings {
  int x = 20;
  int y = 1;
  QString mixer = QStringLiteral("none");
  QString defPath;
  bool autoExit = false;
  bool showSlider = false;
  bool moveMode = false;
  bool loopFiles = false;
};

// Section VidWin: outer place and size of the video window. As read, a
// maximized window has x and y 0: where a restore brings it back.
struct VidWinSettings {
  int x = 0;
  int y = 0;
  int height = 0;
  int width = 0;
  bool maximized = false;
};

// Folder + "/TUNORA.INI"; the folder is the XDG config folder.
QString SettingsFilePath();

// Nothing is read when the file does not exist.
std::optional<MainSettings> ReadMainSettings();
// All keys in one replacement of the file, all or none; a defPath that the
// format cannot hold is left out.
void WriteMainSettings(const MainSettings& s);
std::optional<VidWinSettings> ReadVidWinSettings();
// A maximized window writes only Maximized=1. All keys in one replacement.
void WriteVidWinSettings(const VidWinSettings& s);

// While one lives, the writers above hold their keys in it, in the order
// they ran, and Commit writes them all in one replacement of the file (the
// same bytes as the writes one by one): Exit hides the video window and
// writes the bar's keys in a single write. One at a time; destroyed without
// a Commit, it drops what it holds.
class HeldSettingsWrites {
 public:
  HeldSettingsWrites();
  ~HeldSettingsWrites();
  HeldSettingsWrites(const HeldSettingsWrites&) = delete;
  HeldSettingsWrites& operator=(const HeldSettingsWrites&) = delete;

  // Throws platform::EIniFileError, writing nothing, when the write is refused.
  void Commit();

 private:
  std::vector<platform::ProfileEntry> keys_;
};

}  // namespace player
