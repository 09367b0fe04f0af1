// The menu entries the installer leaves, read by real consumers:
// desktop-file-validate on every file, python-xdg's menu parser, GLib's
// Exec parsing and Gio's launcher.
#include <QProcess>

#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

class MenuConsumers : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    // The desktop's root menu, merging the user's menu folders.
    writeFile(root + "/xdg-config/menus/applications.menu",
              "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
              "<Menu><Name>Applications</Name><DefaultAppDirs/><DefaultDirectoryDirs/><DefaultMergeDirs/></Menu>\n");
    // xdg-open records what it was asked to open.
    writeFile(root + "/bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' xdg-open \"$@\" > \"$TUNORA_STARTED\"\n", true);
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_DIRS", root + "/xdg-config");
    env.insert("XDG_DATA_DIRS", root + "/xdg-data");
    env.remove("XDG_MENU_PREFIX");
    env.insert("PATH", root + "/bin:" + env.value("PATH"));
    env.insert("TUNORA_STARTED", root + "/started");
    return env;
  }

  // Runs a program to its end; its exit code, with its output in `output`.
  int run(const QString& program, const QStringList& arguments, QString& output) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000)) return -1;
    output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  void installAndCheck(const QString& folder, const QString& group) {
    makeForm();
    install(folder, group);
    ASSERT_TRUE(asked().empty());
    ASSERT_TRUE(onEndScreen("Tunora 1.25 setup complete!"));

    QStringList written;
    for (const QString& file : filesBelow(home + "/.local/share")) written << home + "/.local/share/" + file;
    ASSERT_EQ(written.size(), 3);
    for (const QString& file : written) {
      QString output;
      EXPECT_EQ(run("desktop-file-validate", {file}, output), 0) << output.toStdString();
      EXPECT_FALSE(output.contains("error", Qt::CaseInsensitive)) << output.toStdString();
    }
    QString output;
    EXPECT_EQ(run(SYSTEM_PYTHON, {TESTS_SOURCE_DIR "/check_menu.py", group, folder + "/tunora",
                                  folder + "/desctuno.txt", root + "/started"},
                  output),
              0)
        << output.toStdString();
  }
};

TEST_F(MenuConsumers, DefaultFolderAndGroupMakeAMenuGroupWhoseItemsStartWhatTheyName) {
  installAndCheck(home + "/Brevis", "Brevis");
}

TEST_F(MenuConsumers, FolderWithShellAndEntryCharactersComesBackAsTheExactPath) {
  const QString folder = home + QString::fromUtf8("/My \"Tunora\" $HOME `id` back\\slash 100% Äöü");
  installAndCheck(folder, "Brevis");
}

// Field codes and percent signs in the folder: the desktop starts the
// player from exactly that folder, none of them read as a field code.
TEST_F(MenuConsumers, FolderWithPercentSignsAndFieldCodesStartsThePlayerFromThatFolder) {
  installAndCheck(home + "/100% %f %%u a=b %", "Brevis");
}

TEST_F(MenuConsumers, FolderAndGroupWithCommasAndParenthesesComeBackAsTyped) {
  installAndCheck(home + "/a,b (c) d)e", "Tools, (new)");
}

TEST_F(MenuConsumers, GroupNameWithBlanksMarkupAndNonAsciiLettersIsShownAsTyped) {
  installAndCheck(home + "/Brevis", QString::fromUtf8("Mes <apps> & «Brevis»"));
}

}  // namespace
}  // namespace setuptest
