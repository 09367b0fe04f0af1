#!/usr/bin/env bash
# The real setup program run from a copy of the installation medium on a
# real X display of its own, driven by xdotool, with a temporary HOME. One
# case per run:
#   install   it must end on "Tunora 1.25 setup complete!" with the files in
#             place and the menu group readable by a real menu parser, and
#             Close must end it
#   percent   installed into "~/100% %f", the player's menu entry is one
#             GLib loads and starts (gio launch runs the installed program)
#   format    a group name, then a folder name, holding a Unicode format
#             character (U+202E, U+200B): the step's failure message, the
#             completion screen, and no menu file holds the name
# Usage: e2e_setup.sh CASE MEDIUM_DIR SCREEN_PROBE CHECK_MENU_PY PYTHON
set -euo pipefail
case_name=$1 medium_src=$2 probe=$3 check_menu=$4 python=$5
E2E_NAME=setup-e2e
. "$(dirname "$0")/../support/e2e.sh"
private_display

cp -a "$medium_src" "$tmp/medium"
if [ ! -x "$tmp/medium/tunora" ]; then
  # The player is not built in this tree yet: a stand-in takes its place.
  printf '#!/bin/sh\necho tunora stand-in\n' >"$tmp/medium/tunora"
  chmod +x "$tmp/medium/tunora"
fi
export HOME=$tmp/home
mkdir -p "$HOME" "$tmp/xdg-config/menus"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_MENU_PREFIX
export XDG_CONFIG_DIRS=$tmp/xdg-config XDG_DATA_DIRS=$tmp/xdg-data
cat >"$tmp/xdg-config/menus/applications.menu" <<'MENU'
<!DOCTYPE Menu PUBLIC "-//freedesktop//DTD Menu 1.0//EN"
 "http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd">
<Menu><Name>Applications</Name><DefaultAppDirs/><DefaultDirectoryDirs/><DefaultMergeDirs/></Menu>
MENU

cd "$tmp/medium"
# Starts setup; $wid is its window.
start_setup() {
  start_player ./setup
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tunora 1\.25 Setup$' | head -1) || fail "no setup window"
}
# Types folder $1 and group $2 and presses Install.
press_install() {
  timeout 10 xdotool windowfocus --sync "$wid"
  fill_field 116 "$1"
  fill_field 180 "$2"
  xdotool mousemove --window "$wid" 156 240 click 1
}
# Replaces the text of the field at height $1 by $2: typed, or pasted where
# it holds a character that no key gives (xdotool would remap a key for it,
# which races the program's reading of the keyboard map and loses it).
fill_field() {
  xdotool mousemove --window "$wid" 180 "$1" click 1 key ctrl+a
  if LC_ALL=C grep -q '[^ -~]' <<<"$2"; then
    printf '%s' "$2" | xclip -selection clipboard
    clipboard_holds() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
    wait_for 5 clipboard_holds "$2" || fail "the clipboard does not take \"$2\""
    xdotool key ctrl+v
  else
    xdotool type --delay 20 "$2"
  fi
}
complete() { "$probe" "$wid" "Tunora 1.25 setup complete!" centred; }
# Close (where Install was on the input screen) ends the program.
close_ends_setup() {
  xdotool mousemove --window "$wid" 188 240 click 1
  wait_exit 15
  [ "$status" -eq 0 ] || fail "setup ended with status $status"
}

case $case_name in
install)
  start_setup
  # The window: 380 x 283, centred on the 1280 x 800 screen, welcome text shown.
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [ "$WIDTH" = 380 ] && [ "$HEIGHT" = 283 ] || fail "window is ${WIDTH}x$HEIGHT"
  [ "$X" = 450 ] && [ "$Y" = 258 ] || fail "window at $X,$Y, not centred"
  wait_for 10 "$probe" "$wid" "Welcome to Tunora 1.25 Setup!" at 16 16 || fail "no welcome text"
  ! complete || fail "the probe sees an end text on the input screen"
  # A folder with a blank, and the group.
  folder="$HOME/Brevis Apps"
  press_install "$folder" Brevis
  wait_for 30 complete || fail "no completion screen"
  cmp "$tmp/medium/tunora" "$folder/tunora" || fail "player not installed"
  [ -x "$folder/tunora" ] || fail "installed player not executable"
  cmp "$tmp/medium/desctuno.txt" "$folder/desctuno.txt" || fail "description not installed"
  cmp "$tmp/medium/dll/ctl3d32.dll" "$HOME/.local/lib/ctl3d32.dll" || fail "library not provided"
  "$python" "$check_menu" Brevis "$folder/tunora" "$folder/desctuno.txt" || fail "menu group not readable"
  close_ends_setup
  ;;

percent)
  # A stand-in player that says how it was started.
  printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$@" >"$TUNORA_RECORD"\n' >"$tmp/medium/tunora"
  chmod +x "$tmp/medium/tunora"
  folder="$HOME/100% %f"
  start_setup
  press_install "$folder" Brevis
  wait_for 30 complete || fail "no completion screen"
  close_ends_setup
  entry=$(grep -lx 'Name=Tunora 1.25' "$HOME"/.local/share/applications/*.desktop) || fail "no menu entry for the player"
  TUNORA_RECORD=$tmp/started gio launch "$entry" >"$tmp/gio.log" 2>&1 || fail "gio launch: $(cat "$tmp/gio.log")"
  wait_for 10 test -s "$tmp/started" || fail "gio launch started nothing"
  [ "$(cat "$tmp/started")" = "$folder/tunora" ] || fail "gio launch started: $(cat "$tmp/started")"
  "$python" "$check_menu" Brevis "$folder/tunora" "$folder/desctuno.txt" || fail "menu group not readable"
  ;;

format)
  needs_tools xclip
  # The folder, the group, and the message of the refused step.
  rows=(
    "$HOME/Brevis|Bre$(printf '\u202e')vis|Failed to create Start Menu group."
    "$HOME/Bre$(printf '\u200b')vis|Brevis|Failed to create Start Menu Shortcut."
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r folder group message <<<"$row"
    rm -rf "$HOME/.local/share/applications" "$HOME/.local/share/desktop-directories" "$HOME/.config/menus"
    start_setup
    press_install "$folder" "$group"
    wait_for 30 eval 'box=$(xdotool search --all --onlyvisible --pid "$pid" --name "^Information$" | head -1) && [ -n "$box" ]' ||
      fail "no message for the folder \"$folder\" and the group \"$group\"; the menu files: $(grep -rl . "$HOME/.local/share" "$HOME/.config" 2>/dev/null)"
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove --window "$box" $((WIDTH / 2)) 20 click 1 key ctrl+a ctrl+c
    wait_for 10 eval '[ "$(xclip -o -selection clipboard 2>/dev/null)" = "$message" ]' ||
      fail "the message is \"$(xclip -o -selection clipboard 2>/dev/null)\", not \"$message\""
    # Every box answered with Enter, up to the completion screen.
    answered_to_the_end() {
      complete && return 0
      box=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Information$' | head -1)
      [ -n "$box" ] && timeout 10 xdotool windowfocus --sync "$box" key Return
      return 1
    }
    wait_for 30 answered_to_the_end || fail "no completion screen after the messages"
    close_ends_setup
    ! grep -rlP '\x{202e}|\x{200b}' "$HOME/.local/share" "$HOME/.config" 2>/dev/null || fail "a menu file holds the format character"
  done
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "setup e2e $case_name: passed"
