#!/usr/bin/env bash
# The menu commands of the real player on a display of its own (a private
# Xvfb with the openbox window manager, which keeps the stacking that the
# About window depends on) and the sound server of scripts/test, driven by
# xdotool with the settings in a temporary folder. One case per run:
#   save-as   right click on the bar, "Save As...", a typed name: the copy
#             holds the source's bytes
#   settings  "Settings...", "Loop media files" ticked, OK: the file starts
#             again at its end, and Exit stores LoopFiles=1
#   about     "About..." shows the About window above the bar; while it
#             shows the bar opens no menu; its OK gives the bar back
# Usage: e2e_menu.sh CASE TUNORA PYTHON
set -euo pipefail
case_name=$1 tunora=$2 python=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${PULSE_SERVER:-}" ] || [ -z "${TUNORA_SINK:-}" ]; then
  echo "needs the sound server that scripts/test starts" >&2
  exit 77
fi
for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps --tests)" >&2; exit 77; }
done

E2E_NAME=menu-e2e
. "$here/../support/e2e.sh"
export XDG_CONFIG_HOME=$tmp/config HOME=$tmp/home
mkdir -p "$XDG_CONFIG_HOME" "$HOME" "$tmp/media"
ini=$XDG_CONFIG_HOME/TUNORA.INI
start_window_manager
sound_check() { "$python" "$here/sound_check.py" "$tmp/sound.raw" "$@"; }

# A visible window of the player by its exact caption.
window() { xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -1 | grep .; }
bar() { window 'Tunora 1.25'; }
gone() { ! window "$1"; }
# Gives a window the keyboard and waits until it has it.
activate() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  wait_for 10 is_active "$1" || fail "window $1 did not take the keyboard"
  sleep 0.3
}
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
windows_changed() { [ "$(visible_windows)" != "$before" ]; }
visible_windows() { xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null | sort | tr '\n' ' '; }
# Opens the bar's menu with a right click and walks it with the keys given
# (the menu opens without a chosen item: Down takes the first, Up the last).
menu() {
  local b before
  b=$(bar) || fail "no bar"
  before=$(visible_windows)
  xdotool mousemove --window "$b" 2 2 click 3
  wait_for 10 windows_changed || fail "the bar's menu did not open"
  sleep 0.2
  xdotool key "$@"
}
# Clicks Exit at 5w + 3 + w/2 of the bar (six buttons of width w and the gap).
click_exit() {
  local WINDOW X Y WIDTH HEIGHT SCREEN b
  b=$(bar) || fail "no bar"
  eval "$(xdotool getwindowgeometry --shell "$b")"
  local w=$(((WIDTH - 3) / 6))
  xdotool mousemove --window "$b" $((5 * w + 3 + w / 2)) $((w / 2)) click 1
}
# Decimal window ids, bottom first, as the window manager stacks them.
stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g' | tr ' ' '\n' | while read -r id; do
    [ -n "$id" ] && printf '%d\n' "$id"
  done
}
# The top-level frame of a client window lies in the stacking list itself.
stacked_above() { # ABOVE BELOW
  local order
  order=$(stacking)
  local a b
  a=$(grep -nx "$1" <<<"$order" | cut -d: -f1)
  b=$(grep -nx "$2" <<<"$order" | cut -d: -f1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -gt "$b" ]
}
# A tone of $2 seconds at $1 Hz, -6 dBFS.
make_tone() {
  tone=$tmp/media/tone.wav
  sox -n -r 44100 -b 16 -c 1 "$tone" synth "$2" sine "$1" fade 0.01 "$2" 0.01 gain -6
}

case $case_name in
save-as)
  make_tone 660 3
  start_player "$tunora" "$tone"
  wait_for 30 bar || fail "no bar appeared"
  menu Down Down Return
  wait_for 20 window 'Save As' || fail "no save dialog"
  dialog=$(window 'Save As')
  activate "$dialog"
  copy=$tmp/media/saved\ copy.wav
  xdotool key --window "$dialog" ctrl+a
  xdotool type --delay 20 "$copy"
  xdotool key Return
  wait_for 20 test -s "$copy" || fail "no copy was written"
  wait_for 10 gone 'Save As' || fail "the dialog stayed"
  cmp "$tone" "$copy" || fail "the copy differs from the source"
  click_exit
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Exit ended with status $status"
  grep -q "^DefPath=$tmp/media/"$'\r'"\$" "$ini" || fail "DefPath after Save As: $(grep DefPath "$ini")"
  ;;

settings)
  make_tone 660 2
  start_player "$tunora" "$tone"
  wait_for 30 bar || fail "no bar appeared"
  sleep 0.5
  menu Down Down Down Return
  wait_for 10 window 'Tunora Settings' || fail "no Settings dialog"
  dialog=$(window 'Tunora Settings')
  activate "$dialog"
  # The first control holds the focus: Space ticks "Loop media files", Enter is OK.
  start_recording
  xdotool key space Return
  wait_for 10 gone 'Tunora Settings' || fail "the dialog stayed"
  # Without looping at most the 2 s of the file would sound; with it, it goes on.
  sleep 6
  stop_recording
  sound_check --tone 660 --seconds 5 7 || fail "the file did not start again at its end"
  click_exit
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Exit ended with status $status"
  grep -q "^LoopFiles=1"$'\r'"\$" "$ini" || fail "LoopFiles after OK: $(grep LoopFiles "$ini")"
  ;;

about)
  make_tone 660 30
  start_player "$tunora" "$tone"
  wait_for 30 bar || fail "no bar appeared"
  b=$(bar)
  menu Up Return
  wait_for 10 window 'About Tunora' || fail "no About window"
  about=$(window 'About Tunora')
  wait_for 10 stacked_above "$about" "$b" || fail "the About window is not above the bar: $(stacking | tr '\n' ' ')"
  # The disabled bar opens no menu: no new window of the player shows.
  before=$(visible_windows)
  xdotool mousemove --window "$b" 2 2 click 3
  sleep 0.7
  ! windows_changed || fail "the disabled bar opened its menu"
  activate "$about"
  xdotool key space  # OK holds the focus
  wait_for 10 gone 'About Tunora' || fail "OK did not close the About window"
  # The bar is back: its menu opens again.
  xdotool mousemove --window "$b" 2 2 click 3
  wait_for 5 windows_changed || fail "the bar opens no menu after OK"
  xdotool key Escape
  sleep 0.3
  click_exit
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Exit after About ended with status $status"
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "menu e2e $case_name: passed"
