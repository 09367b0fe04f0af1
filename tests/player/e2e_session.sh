#!/usr/bin/env bash
# The real player in the desktop sessions users have, with its settings in a
# temporary folder and a sound server of its own. One case per run:
#   panels    on Xvfb with openbox, panels simulated by windows that reserve
#             a strut (top and left): a stored or default place under a
#             panel moves into the free area, a free place is kept exactly
#             (a table; the default place without panels as its first row)
#   xwayland  a Wayland session with XWayland (weston, headless), as Wayland
#             desktops set it up (XDG_SESSION_TYPE=wayland): the bar runs on
#             X11, where window managers keep it on top, and no notice is
#             printed. (weston's own X window manager keeps no window on top:
#             staying on top is shown under openbox.)
#   wayland   a Wayland session without an X display (weston, headless):
#             the player runs natively, plays a file to its end and ends by
#             itself, and says once on stderr that the bar cannot be kept on top
# Usage: e2e_session.sh CASE TUNORA
set -euo pipefail
case_name=$1 tunora=$2
E2E_NAME=player-session
. "$(dirname "$0")/../support/e2e.sh"
private_sound_server
needs_tools Xvfb openbox weston Xwayland xdotool xprop xwininfo xmessage sox
private_home
notice='the bar cannot be kept above other windows'
tone=$tmp/tone.wav

bar_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w")" = "Tunora 1.25" ] && { echo "$w"; return 0; }
  done
  return 1
}
client_place() {
  xwininfo -id "$(bar_window)" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'
}
place_is() { [ "$(client_place)" = "$1" ]; }
notices() { grep -c -- "$notice" "$tmp/player.log" || true; }

# weston without a display of its own (headless), its socket and log in the
# temporary folder; $1 is --xwayland for an X server beside it. Sets
# WAYLAND_DISPLAY, and DISPLAY to XWayland's display when there is one.
start_weston() {
  export XDG_RUNTIME_DIR=$tmp/runtime XDG_SESSION_TYPE=wayland
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
  if [ "${1:-}" = --xwayland ]; then
    # XWayland listens in the X servers' usual socket folder.
    [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix ||
      fail "/tmp/.X11-unix is missing and cannot be made, so XWayland cannot listen"
  fi
  weston --backend=headless-backend.so --socket=tunora-wl --idle-time=0 --log="$tmp/weston.log" "$@" &
  track $!
  wait_for 20 test -S "$XDG_RUNTIME_DIR/tunora-wl" || fail "weston did not start: $(tail -n 5 "$tmp/weston.log")"
  export WAYLAND_DISPLAY=tunora-wl
  if [ "${1:-}" = --xwayland ]; then
    wait_for 20 grep -q 'xserver listening on display' "$tmp/weston.log" ||
      fail "weston started no XWayland: $(tail -n 5 "$tmp/weston.log")"
    export DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$tmp/weston.log" | head -1)
  fi
}

# A window named $1 at geometry $2 that reserves $3 (left, right, top,
# bottom, then the start and end of each edge's stretch) along the screen's
# edges, as a panel does. openbox takes its strut out of the work area.
add_panel() {
  xmessage -name "$1" -geometry "$2" "$1" >/dev/null 2>&1 &
  track $!
  wait_for 20 xdotool search --onlyvisible --classname "^$1\$" || fail "the panel $1 did not appear"
  xprop -id "$(xdotool search --onlyvisible --classname "^$1\$" | head -1)" \
    -f _NET_WM_STRUT_PARTIAL 32c -set _NET_WM_STRUT_PARTIAL "$3"
}
# The bar asks to stay on top, and a window opened and activated over it
# later stays below it.
stays_above_a_later_window() {
  local bar cover stacking
  bar=$(bar_window)
  xprop -id "$bar" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the bar does not ask to stay on top"
  xmessage -name cover -geometry 300x100+0+0 cover >/dev/null 2>&1 &
  track $!
  wait_for 20 xdotool search --onlyvisible --classname '^cover$' || fail "the covering window did not appear"
  cover=$(xdotool search --onlyvisible --classname '^cover$' | head -1)
  timeout 10 xdotool windowactivate --sync "$cover" || fail "the covering window did not become active"
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr -d ' ' | tr ',' '\n' | xargs -n1 printf '%d\n')
  [ "$(grep -nx "$bar" <<<"$stacking" | cut -d: -f1)" -gt "$(grep -nx "$cover" <<<"$stacking" | cut -d: -f1)" ] ||
    fail "a window activated later covers the bar (stacking, bottom first: $(echo $stacking))"
  xdotool windowkill "$cover"
}
# The first desktop's work area: X,Y,WIDTH,HEIGHT.
work_area() { xprop -root _NET_WORKAREA | sed 's/.*= //' | cut -d, -f1-4 | tr -d ' '; }
work_area_is() { [ "$(work_area)" = "$1" ]; }

case $case_name in
panels)
  start_window_manager
  sox -n -r 44100 -b 16 -c 1 "$tone" synth 60 sine 440 gain -20
  # stored place ("-" for no settings file) | panels | where the bar shows
  rows=(
    "-|none|20 1"
    "-|top,left|60 40"
    "300,10|top,left|300 40"
    "30,300|top,left|60 300"
    "30,10|top,left|60 40"
    "300,30|top,left|300 40"
    "300,200|top,left|300 200"
    "60,40|top,left|60 40"
    "1100,700|top,left|1100 700"
  )
  panels=none
  for row in "${rows[@]}"; do
    IFS='|' read -r stored want_panels want <<<"$row"
    if [ "$want_panels" != "$panels" ]; then
      # Panels are only ever added: the rows without them come first.
      add_panel toppanel 1280x40+0+0 "0,0,40,0,0,0,0,0,0,1279,0,0"
      add_panel leftpanel 60x760+0+40 "60,0,0,0,40,799,0,0,0,0,0,0"
      wait_for 20 work_area_is 60,40,1220,760 ||
        fail "openbox did not take the panels out of the work area: $(work_area)"
      panels=$want_panels
    fi
    rm -f "$ini"
    [ "$stored" = - ] || printf '[Position]\r\nX=%s\r\nY=%s\r\n' "${stored%,*}" "${stored#*,}" >"$ini"
    start_player "$tunora" "$tone"
    wait_for 30 bar_window || fail "$row: no bar appeared"
    wait_for 10 place_is "$want" || fail "$row: the bar is at $(client_place), not $want"
    [ "$row" = "${rows[0]}" ] && stays_above_a_later_window
    stop_player
    log_clean "$row"
  done
  ;;

xwayland)
  start_weston --xwayland
  sox -n -r 44100 -b 16 -c 1 "$tone" synth 60 sine 440 gain -20
  start_player "$tunora" "$tone"
  # Found on XWayland's display: the bar is an X11 window.
  wait_for 30 bar_window || fail "no bar appeared on XWayland's display $DISPLAY"
  [ "$(notices)" -eq 0 ] || fail "the player printed the Wayland notice on X11"
  kill -0 "$pid" || fail "the player ended"
  log_clean "the player"
  ;;

wayland)
  start_weston
  sox -n -r 44100 -b 16 -c 1 "$tone" synth 1 sine 440 gain -20
  printf '[Other]\r\nAutoExit=1\r\n' >"$ini"
  start_player "$tunora" "$tone"
  wait_exit 30
  [ "$status" -eq 0 ] || fail "the player ended with status $status"
  [ "$(notices)" -eq 1 ] || fail "the Wayland notice was printed $(notices) times, not once"
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "PASS: $case_name"
