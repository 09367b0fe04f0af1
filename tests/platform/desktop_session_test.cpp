// Which Qt platform the programs ask for, from the session's variables.
#include <gtest/gtest.h>

#include <QByteArray>
#include <optional>

#include "platform/app/desktop_session.h"

namespace {

using Value = std::optional<QByteArray>;  // nullopt: the variable is unset

// Sets the three variables for one case and puts the caller's back afterwards.
class SessionEnvironment {
 public:
  // The arguments follow the order of kNames. All three old values are read before the first
  // write, so the destructor has the caller's state to restore.
  SessionEnvironment(const Value& platform, const Value& wayland, const Value& x11) {
    for (int i = 0; i < 3; ++i) saved_[i] = Read(kNames[i]);
    Write(kNames[0], platform);
    Write(kNames[1], wayland);
    Write(kNames[2], x11);
  }
  ~SessionEnvironment() {
    for (int i = 0; i < 3; ++i) Write(kNames[i], saved_[i]);
  }

  static Value Read(const char* name) {
    // qgetenv gives an empty array both for an unset variable and for one set to nothing; this
    // check keeps the two apart.
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name);
  }

 private:
  static void Write(const char* name, const Value& value) {
    // nullopt removes the variable instead of emptying it, so whatever Read returned is restored
    // exactly.
    if (value) qputenv(name, *value); else qunsetenv(name);
  }
  static constexpr const char* kNames[3] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"};
  Value saved_[3];
};

struct SessionCase {
  const char* name;
  Value platform, wayland, x11;
  Value expected;  // QT_QPA_PLATFORM afterwards
};

class PreferX11SessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(PreferX11SessionTest, ChoosesX11OnlyUnderWaylandWithAnXDisplayAndNoChoiceOfTheUser) {
  const SessionCase& c = GetParam();
  // Lives to the end of the body, so the result is read before the old values return, even when
  // the expectation fails.
  SessionEnvironment environment(c.platform, c.wayland, c.x11);
  platform::PreferX11Session();
  EXPECT_EQ(SessionEnvironment::Read("QT_QPA_PLATFORM"), c.expected);
}

// xcb is expected only where both displays are non-empty and the platform is unset or empty: "",
// "wayland-0", ":0" gives xcb, but an empty third value leaves the platform unset.
const SessionCase kCases[] = {
    {"WaylandWithXWayland", std::nullopt, "wayland-0", ":0", "xcb"},
    {"WaylandWithXWaylandAndAnEmptyChoice", "", "wayland-0", ":0", "xcb"},
    {"UserChoseWayland", "wayland", "wayland-0", ":0", "wayland"},
    {"UserChoseOffscreen", "offscreen", "wayland-0", ":0", "offscreen"},
    {"PureWayland", std::nullopt, "wayland-0", std::nullopt, std::nullopt},
    {"PureWaylandWithEmptyDisplay", std::nullopt, "wayland-0", "", std::nullopt},
    {"X11Session", std::nullopt, std::nullopt, ":0", std::nullopt},
    {"X11SessionWithEmptyWaylandDisplay", std::nullopt, "", ":0", std::nullopt},
    {"NoDisplayAtAll", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
};

// Row names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Sessions, PreferX11SessionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
