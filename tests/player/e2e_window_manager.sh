#!/usr/bin/env bash
# The real player under a real window manager (openbox on an Xvfb display of
# this script's own, so no other test shares it), with its settings in a
# temporary folder and a sound server of its own. One case
# per run:
#   wm-close     a close request through the window manager (wmctrl -c), to
#                the bare bar and to the captioned one, ends the player as
#                Exit does: status 0, the bar's place and options written
#   read-only    a TUNORA.INI without write permission: Exit shows the error
#                box, the file keeps its bytes and its mode, and the player
#                still ends with status 0
#   move-mode    the mode button, pressed six times, frames and unframes the
#                bar at the same outer place: bare, its client area is at the
#                stored place; framed, it lies the frame's edges further in
#   off-screen   a bar stored mostly off the screen (past the bottom right
#                corner, past the top left one, with and without the slider)
#                shows whole on it, as near the stored place as it can; its
#                Exit button ends the player and stores the place it showed at
# Usage: e2e_window_manager.sh CASE TUNORA
set -euo pipefail
case_name=$1 tunora=$2
E2E_NAME=player-desktop
. "$(dirname "$0")/../support/e2e.sh"
private_sound_server
needs_tools Xvfb openbox wmctrl xdotool sox
private_home
start_window_manager
bar_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w")" = "Tunora 1.25" ] && { echo "$w"; return 0; }
  done
  return 1
}
# The bar's client area: X Y WIDTH HEIGHT, and w, the button width.
bar_geometry() {
  local bar WINDOW SCREEN
  bar=$(bar_window) || fail "the bar is gone"
  eval "$(xdotool getwindowgeometry --shell "$bar")"
  w=$(((WIDTH - 3) / 6))
}
# Clicks the button whose left edge is at $1 (in button widths and the gap).
click_at() {
  local bar
  bar=$(bar_window) || fail "the bar is gone"
  bar_geometry
  xdotool mousemove $((X + $1 + w / 2)) $((Y + w / 2)) click 1
}
click_exit() { bar_geometry; click_at $((5 * w + 3)); }
# The client area's place on the screen, "X Y" (xdotool counts the frame of
# a framed window twice; xwininfo does not).
client_place() {
  xwininfo -id "$(bar_window)" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'
}
# The frame's left and top edges, "LEFT TOP" ("0 0" while the bar is bare).
frame_edges() {
  xprop -id "$(bar_window)" _NET_FRAME_EXTENTS | awk -F' = ' 'NF == 2 {split($2, e, ", "); print e[1], e[3]; exit} END {if (NF != 2) print 0, 0}'
}
# Waits up to 10 s for the client area to stand at "$1".
place_is() { [ "$(client_place)" = "$1" ]; }
wait_for_place() { wait_for 10 place_is "$1"; }
# Waits up to 10 s for the bar to have a frame.
framed() { [ "$(frame_edges)" != "0 0" ]; }
wait_for_frame() { wait_for 10 framed; }
keys_of() { tr -d '\r' <"$ini" | grep -v '^[[:space:]]*$'; }

tone=$tmp/tone.wav
sox -n -r 44100 -b 16 -c 1 "$tone" synth 30 sine 660 gain -20

case $case_name in
wm-close)
  for mode in 0 1; do
    printf '[Position]\r\nX=300\r\nY=200\r\n[Other]\r\nMoveMode=%s\r\nLoopFiles=1\r\n' "$mode" >"$ini"
    start_player "$tunora" "$tone"
    wait_for 30 bar_window || fail "no bar appeared (MoveMode=$mode)"
    wait_for 10 managed "$(bar_window)" || fail "the window manager does not manage the bar"
    wmctrl -i -c "$(bar_window)"
    wait_exit 15
    [ "$status" -eq 0 ] || fail "the close request ended the player with status $status"
    expected=$(printf '%s\n' '[Position]' X=300 Y=200 '[Other]' "MoveMode=$mode" LoopFiles=1 "DefPath=$tmp" \
      AutoExit=0 ShowSlider=0 '[External]' Mixer=none)
    [ "$(keys_of)" = "$expected" ] || fail "TUNORA.INI after a close request (MoveMode=$mode):
$(keys_of)
expected:
$expected"
  done
  ;;

read-only)
  printf '[Position]\r\nX=300\r\nY=200\r\n[Other]\r\nLoopFiles=1\r\n' >"$ini"
  chmod 0444 "$ini"
  cp -p "$ini" "$tmp/ini.before"
  start_player "$tunora" "$tone"
  wait_for 30 bar_window || fail "no bar appeared"
  wait_for 10 managed "$(bar_window)" || fail "the window manager does not manage the bar"
  click_exit
  wait_for 15 xdotool search --all --onlyvisible --pid "$pid" --name '^tone.wav - Tunora$' || fail "no error box"
  box=$(xdotool search --all --onlyvisible --pid "$pid" --name '^tone.wav - Tunora$' | head -1)
  # The general error report: a box captioned with the program's title.
  timeout 10 xdotool windowactivate --sync "$box" key Return
  wait_exit 15
  [ "$status" -eq 0 ] || fail "the player ended with status $status after the refused write"
  cmp -s "$ini" "$tmp/ini.before" || fail "the read-only TUNORA.INI changed: $(cat -A "$ini")"
  [ "$(stat -c %a "$ini")" = 444 ] || fail "the mode of TUNORA.INI changed to $(stat -c %a "$ini")"
  ;;

move-mode)
  printf '[Position]\r\nX=300\r\nY=200\r\n' >"$ini"
  start_player "$tunora" "$tone"
  wait_for 30 bar_window || fail "no bar appeared"
  wait_for_place "300 200" || fail "the bare bar is at $(client_place), not 300 200"
  bar_geometry
  for round in 1 2 3 4 5 6; do
    read -r x y <<<"$(client_place)"
    xdotool mousemove $((x + 3 * w + 3 + w / 2)) $((y + w / 2)) click 1
    if [ $((round % 2)) -eq 1 ]; then
      wait_for_frame || fail "round $round: the bar has no frame"
      read -r left top <<<"$(frame_edges)"
      want="$((300 + left)) $((200 + top))"
    else
      want="300 200"
    fi
    wait_for_place "$want" || fail "round $round: the client area is at $(client_place), not $want"
  done
  click_exit
  wait_exit 15
  [ "$(keys_of | sed -n '2,3p' | tr '\n' ' ')" = "X=300 Y=200 " ] || fail "Exit stored another place: $(keys_of)"
  ;;

off-screen)
  read -r screen_w screen_h <<<"$(xwininfo -root | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w, h}')"
  client_size() { xwininfo -id "$(bar_window)" | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w, h}'; }
  # stored X,Y | ShowSlider | where the bar's client area shows (105 x 17,
  # or 105 x 41 with the slider, at 96 dpi)
  rows=(
    "1250,790|0|$((screen_w - 105)) $((screen_h - 17))"
    "1250,790|1|$((screen_w - 105)) $((screen_h - 41))"
    "-100,-10|0|0 0"
    "600,795|0|600 $((screen_h - 17))"
    "1200,300|0|$((screen_w - 105)) 300"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r stored slider want <<<"$row"
    printf '[Position]\r\nX=%s\r\nY=%s\r\n[Other]\r\nShowSlider=%s\r\n' "${stored%,*}" "${stored#*,}" "$slider" >"$ini"
    start_player "$tunora" "$tone"
    wait_for 30 bar_window || fail "$row: no bar appeared"
    wait_for 10 managed "$(bar_window)" || fail "$row: the window manager does not manage the bar"
    wait_for_place "$want" || fail "$row: the bar is at $(client_place), not $want"
    read -r x y <<<"$(client_place)"
    read -r cw ch <<<"$(client_size)"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + cw)) -le "$screen_w" ] && [ $((y + ch)) -le "$screen_h" ] ||
      fail "$row: the bar ${cw}x$ch at $x $y is not whole on the ${screen_w}x$screen_h screen"
    click_exit
    wait_exit 15
    [ "$status" -eq 0 ] || fail "$row: Exit ended the player with status $status"
    [ "$(keys_of | sed -n '/^\[Position\]/,/^\[/p' | grep -E '^[XY]=' | tr '\n' ' ')" = "X=$x Y=$y " ] ||
      fail "$row: Exit stored $(keys_of | tr '\n' ' '), not X=$x Y=$y"
  done
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "PASS: $case_name"
