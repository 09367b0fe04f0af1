# Sourced by the end-to-end scripts: a temporary folder that goes at exit
# together with everything the script started, the player in a process group
# of its own, bounded polling, the null sink's monitor recorded, and a
# display of the script's own with a window manager on it.
# Set E2E_NAME (the temporary folder's prefix) before sourcing.
tmp=$(mktemp -d "/tmp/${E2E_NAME:-e2e}.XXXXXX")
pid= recorder= status=
e2e_pids=()

# A background process that ends with the script.
track() { e2e_pids+=("$1"); }
# Under set -e a failing command here would replace the script's status:
# whatever has ended already is no fault.
e2e_cleanup() {
  [ -n "$pid" ] && kill -- "-$pid" 2>/dev/null
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  local p
  for p in "${e2e_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  chmod -R u+w "$tmp" 2>/dev/null || true
  rm -rf "$tmp" || true
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -s "$tmp/player.log" ] && tail -40 "$tmp/player.log" >&2
  exit 1
}
# The sound server that scripts/test starts (with its null sink, for a case
# that records it: `needs_sound_server sink`); without it the case is skipped.
needs_sound_server() {
  if [ -z "${PULSE_SERVER:-}" ] || { [ "${1:-}" = sink ] && [ -z "${TUNORA_SINK:-}" ]; }; then
    echo "needs the sound server that scripts/test starts" >&2
    exit 77
  fi
}
# Tools that scripts/install-deps --tests installs: a missing one is a fault.
needs_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps --tests installs it)"
  done
}
# The player's settings folder and home in the temporary folder; $ini is its
# settings file.
private_home() {
  export XDG_CONFIG_HOME=$tmp/config HOME=$tmp/home
  mkdir -p "$XDG_CONFIG_HOME" "$HOME" "$tmp/media"
  ini=$XDG_CONFIG_HOME/TUNORA.INI
}
# Polls a command for up to $1 seconds.
wait_for() {
  local t=$1
  shift
  for _ in $(seq $((t * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# The player (or scripts/run, which becomes the player) in a process group of
# its own, so that cleanup also ends whatever it started.
start_player() {
  setsid "$@" >"$tmp/player.log" 2>&1 &
  pid=$!
}
# A GLib or GStreamer critical or warning in the player's output is a fault.
log_clean() {
  ! grep -E -- '-(CRITICAL|WARNING) \*\*' "$tmp/player.log" >&2 || fail "$1 printed a critical or warning"
}
# Waits up to $1 seconds for the player to end and keeps its exit status.
wait_exit() {
  wait_for "$1" bash -c "! kill -0 $pid" || fail "the player did not end within $1 s"
  status=0
  wait "$pid" || status=$?
  pid=
  log_clean "the player"
}

# Records the null sink's monitor until stop_recording.
start_recording() {
  parec --latency-msec=20 -d "$TUNORA_SINK.monitor" --format=s16le --rate=44100 --channels=1 --raw \
    >"$tmp/sound.raw" 2>/dev/null &
  recorder=$!
  wait_for 10 test -s "$tmp/sound.raw" || fail "the monitor of $TUNORA_SINK cannot be recorded"
}
stop_recording() {
  kill "$recorder"
  wait "$recorder" 2>/dev/null || true
  recorder=
}

# The bar: the player's visible window that is not the video window.
bar_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    case $(xdotool getwindowname "$w") in
      "Video Window"*) ;;
      *) echo "$w"; return 0 ;;
    esac
  done
  return 1
}
# Clicks the Exit button, whose place follows from the bar's width: six
# buttons of width w and the 3-pixel gap, Exit at 5w + 3.
click_exit() {
  local bar WINDOW X Y WIDTH HEIGHT SCREEN
  bar=$(bar_window) || fail "the bar is gone"
  eval "$(xdotool getwindowgeometry --shell "$bar")"
  [ $(((WIDTH - 3) % 6)) -eq 0 ] || fail "the bar is $WIDTH wide: not six buttons and the gap"
  local w=$(((WIDTH - 3) / 6))
  local h=$((w < HEIGHT ? w : HEIGHT))
  # Above a video window also where no window manager keeps it on top.
  xdotool windowraise "$bar"
  xdotool mousemove --window "$bar" $((5 * w + 3 + w / 2)) $((h / 2)) click 1
}

# The player's windows under the window manager, by their exact caption.
window() { xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -1 | grep .; }
bar() { window 'Tunora 1.25'; }
gone() { ! window "$1"; }
visible_windows() { xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null | sort | tr '\n' ' '; }
windows_changed() { [ "$(visible_windows)" != "$before" ]; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Gives a window the keyboard and waits until it has it.
activate() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  wait_for 10 is_active "$1" || fail "window $1 did not take the keyboard"
  sleep 0.3
}
# Opens the bar's menu with a right click and walks it with the keys given
# (the menu opens without a chosen item: Down takes the first, Up the last).
menu() {
  local b
  wait_for 10 bar || fail "no bar"
  b=$(bar)
  before=$(visible_windows)
  xdotool mousemove --window "$b" 2 2 click 3
  wait_for 10 windows_changed || fail "the bar's menu did not open"
  sleep 0.2
  xdotool key "$@"
}
# A session bus of the case's own, for playerctl (and the accessibility bus)
# to reach the player.
private_bus() {
  local bus_pid
  { read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  track "$bus_pid"
  export DBUS_SESSION_BUS_ADDRESS
}
status_is() { [ "$(playerctl -p tunora status 2>/dev/null)" = "$1" ]; }

# A display of the script's own with openbox on it (DISPLAY points there), so
# that no other case shares its windows.
start_window_manager() {
  local tool
  for tool in Xvfb xdpyinfo openbox xprop wmctrl; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps --tests installs it)"
  done
  # Xvfb names its display once it listens, yet its display lock is not safe
  # against another server starting at the same moment: two may take one
  # display, and the first to end takes it from the other. Servers of the
  # tests start one at a time; a display that answers no client, or that no
  # window manager can open, is started anew.
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  local try
  for try in 1 2 3; do
    start_display_and_openbox && return 0
    echo "the display or openbox did not start (try $try): $(tail -n 5 "$tmp/openbox.log" "$tmp/xvfb.log" 2>&1)" >&2
  done
  fail "no display with openbox on it started"
}
# One try: Xvfb, then openbox on it; false, with both ended, when either fails.
start_display_and_openbox() {
  local xvfb wm
  exec 8>"/tmp/tunora-xvfb-start-$(id -u).lock"
  flock -w 60 8 || fail "another display did not finish starting within 60 s"
  exec 9>"$tmp/display"
  Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 8>&- &
  xvfb=$!
  track $xvfb
  exec 9>&-
  wait_for 20 test -s "$tmp/display" || fail "Xvfb did not start"
  exec 8>&-
  export DISPLAY=":$(head -1 "$tmp/display")"
  if wait_for 5 xdpyinfo; then
    openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
    wm=$!
    track $wm
    wait_for 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' && return 0
    kill "$wm" 2>/dev/null || true
  fi
  kill "$xvfb" 2>/dev/null || true
  return 1
}
