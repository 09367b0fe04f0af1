#!/usr/bin/env bash
# The real setup program run from a copy of the installation medium on a
# real X display of its own, driven by xdotool, with a temporary HOME: it
# must end on "Tunora 1.25 setup complete!" with the files in place and the
# menu group readable by a real menu parser, and Close must end it.
# Usage: e2e_setup.sh MEDIUM_DIR SCREEN_PROBE CHECK_MENU_PY PYTHON
set -euo pipefail
medium_src=$1 probe=$2 check_menu=$3 python=$4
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
start_player ./setup
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tunora 1\.25 Setup$' | head -1) || fail "no setup window"

# The window: 380 x 283, centred on the 1280 x 800 screen, welcome text shown.
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 380 ] && [ "$HEIGHT" = 283 ] || fail "window is ${WIDTH}x$HEIGHT"
[ "$X" = 450 ] && [ "$Y" = 258 ] || fail "window at $X,$Y, not centred"
wait_for 10 "$probe" "$wid" "Welcome to Tunora 1.25 Setup!" at 16 16 || fail "no welcome text"
! "$probe" "$wid" "Tunora 1.25 setup complete!" centred || fail "the probe sees an end text on the input screen"

# Type a folder with a blank and the group, then press Install.
folder="$HOME/Brevis Apps"
timeout 10 xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" 180 116 click 1 key ctrl+a type --delay 20 "$folder"
xdotool mousemove --window "$wid" 180 180 click 1 key ctrl+a type --delay 20 "Brevis"
xdotool mousemove --window "$wid" 156 240 click 1

wait_for 30 "$probe" "$wid" "Tunora 1.25 setup complete!" centred || fail "no completion screen"
"$probe" "$wid" "Tunora 1.25 setup complete!" centred
cmp "$tmp/medium/tunora" "$folder/tunora" || fail "player not installed"
[ -x "$folder/tunora" ] || fail "installed player not executable"
cmp "$tmp/medium/desctuno.txt" "$folder/desctuno.txt" || fail "description not installed"
cmp "$tmp/medium/dll/ctl3d32.dll" "$HOME/.local/lib/ctl3d32.dll" || fail "library not provided"
"$python" "$check_menu" Brevis "$folder/tunora" "$folder/desctuno.txt" || fail "menu group not readable"

# Close (where Install was on the input screen) ends the program.
xdotool mousemove --window "$wid" 188 240 click 1
wait_exit 15
[ "$status" -eq 0 ] || fail "setup ended with status $status"
echo "setup e2e: complete screen, files and menu group in place"
