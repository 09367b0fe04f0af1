// The main window's menu commands other than Open and Slider: Save As,
// Settings, Mixer and About.
#include "platform/app/application.h"
#include "platform/desktop/launcher.h"
#include "platform/files/file_copy.h"
#include "player/file_names.h"
#include "player/main_window.h"

namespace player {

namespace {

// The longest mixer command line the program hands on.
constexpr qsizetype kMixerPathLimit = 255;

platform::Application& App() { return *platform::Application::instance(); }

// The save dialog's filter for a source with this extension: a described
// entry for the three known kinds, otherwise the bare pattern.
QString SaveFilterFor(const QString& extension) {
  if (extension == QLatin1String(".mid") || extension == QLatin1String(".MID"))
    return QStringLiteral("MIDI Sequencer files (*.MID)|*.mid");
  if (extension == QLatin1String(".WAV") || extension == QLatin1String(".wav"))
    return QStringLiteral("Windows WAV files (*.WAV)|*.wav");
  if (extension == QLatin1String(".AVI") || extension == QLatin1String(".avi"))
    return QStringLiteral("Video for Windows files (*.AVI)|*.avi");
  return QLatin1Char('*') + extension;
}

// The folder of a saved file with its final "/": the next dialogs start there.
QString FolderWithSlash(const QString& fileName) { return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace

void CopyMediaFile(const QString& source, const QString& target) { platform::CopyFile(source, target); }

// ---- Save As --------------------------------------------------------------

void TForm1::SaveAs1Click() {
  const QString source = core_.CloseForSave();
  const QString extension = ExtensionOf(source);
  SaveDialog1.FileName = QStringLiteral("untitled") + extension;
  SaveDialog1.Filter = SaveFilterFor(extension);
  SaveDialog1.InitialDir = defPath_;
  if (!SaveDialog1.Execute()) {
    ReopenAfterSave(Playback::AfterSave::Cancelled, {});
    return;
  }
  const QString target = SaveDialog1.FileName;
  defPath_ = FolderWithSlash(target);
  if (!target.isEmpty()) {
    try {
      CopyMediaFile(source, target);
    } catch (const platform::FileStreamError&) {
      // The copy's own error is reported; the player goes on with the source.
      ReopenAfterSave(Playback::AfterSave::CopyFailed, {});
      throw;
    }
  }
  ReopenAfterSave(Playback::AfterSave::Confirmed, target);
}

void TForm1::ReopenAfterSave(Playback::AfterSave after, const QString& target) {
  if (core_.ReopenAfterSave(after, target) && after == Playback::AfterSave::Confirmed) TrackBar1->setToolTip(target);
}

// ---- Settings -------------------------------------------------------------

// Pauses and shows the dialog, modeless; its OK and Cancel resume playback.
// With no file open there is nothing to pause: the dialog just opens.
void TForm1::Settings1Click() {
  core_.PauseForSettings();
  emit settingsWanted();
}

// ---- Mixer ----------------------------------------------------------------

// "none" and an empty line start nothing; a line longer than the program
// hands on is refused rather than cut. Nothing is reported either way.
void TForm1::Mixer1Click() {
  const QString& command = mixerPath_;
  if (command.size() > kMixerPathLimit || command == QLatin1String("none")) return;
  platform::StartCommandLine(command);
}

// ---- About ----------------------------------------------------------------

void TForm1::About1Click() {
  setEnabled(false);
  App().NormalizeTopMosts(this);
  emit aboutWanted();
}

}  // namespace player
