# Sourced by the end-to-end scripts: a temporary folder that goes at exit
# together with everything the script started, the player in a process group
# of its own, bounded polling, a sound server and a display of the script's
# own (with a window manager on it where asked), and the null sink's monitor
# recorded. Cases run side by side: nothing here is shared between them.
# Set E2E_NAME (the temporary folder's prefix) before sourcing.
tmp=$(mktemp -d "/tmp/${E2E_NAME:-e2e}.XXXXXX")
pid= player_start= recorder= recorder_start= status= sound_server= display_server= display_start=
e2e_pids=()
# No session bus until a case makes its own (private_bus): neither the
# caller's, where the player would show itself to the desktop, nor one that
# a client would start for the display by itself and leave running.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus

# When process $1 started (clock ticks since boot): a process number freed
# by a process that ended soon goes to another (there are 32768), often one
# of a row beside this one, and this tells them apart.
started_at() {
  local stat fields
  { stat=$(<"/proc/$1/stat"); } 2>/dev/null || return 1
  read -ra fields <<<"${stat##*) }"
  echo "${fields[19]}"
}
# Sends signal $1 to process $2 (a process group: -N) if the process is still
# the one that started at $3.
signal_ours() {
  [ "$(started_at "${2#-}")" = "$3" ] && kill "-$1" -- "$2" 2>/dev/null
}
# A background process that ends with the script, if it still runs then.
track() {
  local at
  at=$(started_at "$1") && e2e_pids+=("$1 $at")
  return 0
}
# Waits $1 seconds without starting a process: a read on a pipe that this
# script holds both ends of, so nothing ever comes. Polls pause often, and
# a sleep program started ten times a second by every row costs the CPU
# that the rows beside it need.
exec {pause_fd}<> <(:)
pause() { read -rt "$1" -u "$pause_fd" || true; }
# Process $1 has ended.
ended() { ! kill -0 "$1" 2>/dev/null; }
# Under set -e a failing command here would replace the script's status:
# whatever has ended already is no fault. A frozen sound server ignores the
# kill until it is thawed.
e2e_cleanup() {
  [ -z "$pid" ] || signal_ours TERM "-$pid" "$player_start" || true
  [ -z "$recorder" ] || signal_ours TERM "$recorder" "$recorder_start" || true
  [ -z "$sound_server" ] || kill -CONT "$sound_server" 2>/dev/null || true
  local p
  for p in "${e2e_pids[@]}"; do signal_ours TERM $p || true; done
  chmod -R u+w "$tmp" 2>/dev/null || true
  rm -rf "$tmp" || true
}
trap e2e_cleanup EXIT

# Test media are made while other rows play: at a lower priority, so that
# the encoder does not take the CPU from a player whose sound a row measures.
ffmpeg() { nice -n 10 ffmpeg "$@"; }  # nice runs the program, not this function

fail() {
  echo "FAIL: $*" >&2
  [ -s "$tmp/player.log" ] && tail -40 "$tmp/player.log" >&2
  [ -z "$display_server" ] || display_state >&2
  exit 1
}
# Whether the row's display server still runs and owns its sockets: a player
# that could not reach its display fails the row, and this tells why.
display_state() {
  local alive=ended
  [ "$(started_at "$display_server")" != "$display_start" ] || alive=running
  echo "display $DISPLAY: its server $display_server has $alive; listening:"
  ss -xlpn | grep -E "[ @]/tmp/\.X11-unix/X${DISPLAY#:} " || echo "  nothing"
  tail -n 5 "$tmp/xvfb.log"
}
# Tools that scripts/install-deps --tests installs: a missing one is a fault.
needs_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps --tests installs it)"
  done
}
# A PulseAudio server of the script's own with a null sink ($TUNORA_SINK),
# for the player and the recordings (PULSE_SERVER): cases that play side by
# side do not hear each other, and a case may freeze it ($sound_server).
# Kept off the caller's display and session bus, where it would claim the
# bus's one PulseAudio name. A reader on the monitor sets the null sink's
# latency (without one it runs about 2 s behind): 50 ms, short enough that a
# pause leaves no old sound to come at the next play, long enough that rows
# side by side do not tear each other's sound (at 5 ms, six already did).
private_sound_server() {
  needs_tools pulseaudio pactl parec
  mkdir -p "$tmp/pulse"
  env -u DISPLAY -u PULSE_SERVER DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus" \
    PULSE_RUNTIME_PATH="$tmp/pulse" PULSE_STATE_PATH="$tmp/pulse" pulseaudio --daemonize=no --system=false \
    --exit-idle-time=-1 -n -F /dev/null --log-target=stderr --load="module-null-sink sink_name=private_null" \
    --load="module-native-protocol-unix socket=$tmp/pulse/native auth-anonymous=1" --load=module-always-sink \
    >"$tmp/pulse.log" 2>&1 &
  sound_server=$!
  track "$sound_server"
  export PULSE_SERVER=unix:$tmp/pulse/native TUNORA_SINK=private_null
  wait_for 10 pactl info || fail "the private sound server did not start: $(tail -5 "$tmp/pulse.log")"
  pactl set-default-sink "$TUNORA_SINK"
  parec --latency-msec=50 -d "$TUNORA_SINK.monitor" >/dev/null 2>&1 &
  track $!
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
    pause 0.1
  done
  return 1
}

# Succeeds when a command fails at every poll for $1 seconds of wall time
# (however long each poll takes): that something did not happen.
stays_false() {
  local end=$((${EPOCHREALTIME/./} + $1 * 1000000))
  shift
  while [ "${EPOCHREALTIME/./}" -lt "$end" ]; do
    "$@" >/dev/null 2>&1 && return 1
    pause 0.1
  done
  return 0
}

# The player (or scripts/run, which becomes the player) in a process group of
# its own, so that cleanup also ends whatever it started.
start_player() {
  setsid "$@" >"$tmp/player.log" 2>&1 &
  pid=$!
  player_start=$(started_at "$pid") || player_start=
}
# Ends the player at once, between the rows of a table: SIGKILL, since TERM
# runs its Exit path, which would write settings the next row would read.
stop_player() {
  signal_ours KILL "-$pid" "$player_start" || true
  wait "$pid" 2>/dev/null || true
  pid=
}
# A GLib or GStreamer critical or warning in the player's output is a fault.
log_clean() { # WHAT [LOG]
  ! grep -E -- '-(CRITICAL|WARNING) \*\*' "${2:-$tmp/player.log}" >&2 || fail "$1 printed a critical or warning"
}
# Waits up to $1 seconds for the player to end and keeps its exit status.
wait_exit() {
  wait_for "$1" ended "$pid" || fail "the player did not end within $1 s"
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
  recorder_start=$(started_at "$recorder") || recorder_start=
  wait_for 10 test -s "$tmp/sound.raw" || fail "the monitor of $TUNORA_SINK cannot be recorded"
}
stop_recording() {
  signal_ours TERM "$recorder" "$recorder_start" || true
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
# The window manager manages window $1.
managed() { xprop -id "$1" WM_STATE | grep -q 'state: Normal'; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# The X server sends the keys to window $1.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# Gives a window the keyboard and waits until the window manager has made it
# the active window and the X server sends it the keys.
activate() {
  timeout 10 xdotool windowactivate --sync "$1" 2>/dev/null || true
  wait_for 10 is_active "$1" || fail "window $1 did not become the active window"
  wait_for 10 has_focus "$1" || fail "window $1 did not take the keyboard"
}
# A popup (the bar's menu) has taken the keyboard.
keyboard_grabbed() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/keyboard_grabbed.py"; }
# Opens the bar's menu with a right click and walks it with the keys given
# (the menu opens without a chosen item: Down takes the first, Up the last).
menu() {
  local b
  wait_for 10 bar || fail "no bar"
  b=$(bar)
  before=$(visible_windows)
  xdotool mousemove --window "$b" 2 2 click 3
  wait_for 10 windows_changed || fail "the bar's menu did not open"
  wait_for 10 keyboard_grabbed || fail "the bar's menu did not take the keyboard"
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
# The accessibility bus of the case's own session bus (private_bus first),
# on which the player's windows show themselves to a screen reader; skips
# the case where AT-SPI is not installed. Needs $python.
accessibility_bus() {
  [ -x /usr/libexec/at-spi-bus-launcher ] || { echo "needs at-spi2-core (scripts/install-deps --tests)" >&2; exit 77; }
  "$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "needs python3-pyatspi (scripts/install-deps --tests)" >&2; exit 77; }
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$tmp/atspi.log" 2>&1 &
  track $!
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  unset AT_SPI_BUS_ADDRESS  # the private bus's accessibility bus, not a desktop's
}
status_is() { [ "$(playerctl -p tunora status 2>/dev/null)" = "$1" ]; }
# Calls method $1 of the media controls' root interface (Raise, Quit).
mpris_root() {
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tunora /org/mpris/MediaPlayer2 \
    "org.mpris.MediaPlayer2.$1" >/dev/null
}
# The volume the sound server gives the player's stream ("100%").
sink_input_volume() {
  pactl list sink-inputs | awk -v p="$pid" '
    /^Sink Input #/ {v = ""; mine = 0}
    /^[[:space:]]*Volume:/ {v = $5}
    /application.process.id = / {gsub(/"/, "", $3); mine = ($3 == p)}
    mine && v != "" {print v; exit}'
}
volume_is() { [ "$(sink_input_volume)" = "$1" ]; }

# A display of the script's own (DISPLAY points there), that no other case
# shares. Xvfb takes a free number itself (-displayfd) and writes no lock
# file then; its listening sockets are what make a number its own. A server
# ending at the moment another starts may take the file socket from it: a
# display whose sockets are not both its server's is started anew.
private_display() {
  needs_tools Xvfb xdpyinfo ss
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  local try
  for try in 1 2 3 4 5; do
    start_xvfb && return 0
    echo "the display did not start (try $try): $(tail -n 5 "$tmp/xvfb.log" 2>&1)" >&2
  done
  fail "no display started"
}
# One try: true, with DISPLAY set, once Xvfb listens on its number's sockets
# and answers a client; false, with it ended, otherwise.
# -noreset: by default the server resets when its last client leaves, and
# drops a client that is still connecting then; on a display without a window
# manager, each poll's client leaving could end the player's connection.
start_xvfb() {
  local xvfb number started
  Xvfb -displayfd 9 -noreset -screen 0 1280x800x24 -nolisten tcp 9>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb=$!
  started=$(started_at "$xvfb") || started=
  if wait_for 20 test -s "$tmp/display"; then
    number=$(head -1 "$tmp/display")
    if wait_for 5 listens_on "$number" "$xvfb" && wait_for 5 xdpyinfo -display ":$number"; then
      track "$xvfb"
      display_server=$xvfb display_start=$started
      export DISPLAY=":$number"
      return 0
    fi
  fi
  signal_ours TERM "$xvfb" "$started" || true
  wait "$xvfb" 2>/dev/null || true
  return 1
}
# Process $2 listens on both sockets of display $1: the abstract one and the
# file.
listens_on() {
  [ "$(ss -xlpn | grep -cE "[ @]/tmp/\.X11-unix/X$1 .*pid=$2,")" = 2 ]
}

# A display of the script's own with openbox on it (DISPLAY points there):
# the script's bare display, or a new one. A display that no window manager
# can open is started anew.
start_window_manager() {
  needs_tools openbox xprop wmctrl
  local try wm started
  for try in 1 2 3; do
    [ -n "$display_server" ] || private_display
    openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
    wm=$!
    started=$(started_at "$wm") || started=
    if wait_for 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
      track "$wm"
      return 0
    fi
    echo "openbox did not start (try $try): $(tail -n 5 "$tmp/openbox.log" 2>&1)" >&2
    signal_ours TERM "$wm" "$started" || true
    signal_ours TERM "$display_server" "$display_start" || true
    display_server=
  done
  fail "no display with openbox on it started"
}
