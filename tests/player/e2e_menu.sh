#!/usr/bin/env bash
# The menu commands of the real player on a display of its own (a private
# Xvfb with the openbox window manager, which keeps the stacking that the
# About window depends on) and a sound server of its own, driven by
# xdotool with the settings in a temporary folder. One case per run:
#   save-as   right click on the bar, "Save As...", a typed name: the copy
#             holds the source's bytes
#   settings  "Settings...", "Loop media files" ticked, OK: the file starts
#             again at its end, and Exit stores LoopFiles=1
#   about     "About..." shows the About window above the bar; while it
#             shows the bar opens no menu; its OK gives the bar back
#   about-PATH      the About window closed by PATH (ok: a click on OK,
#             return, return-address: Return with the address focused,
#             space, alt-f4, wmctrl: wmctrl -c, close-box: the frame's close
#             box): the X server unmaps it and the bar opens its menu again
#   about-address   the address shows whole in its edit box (pixels, by
#             player_text_room_probe); about-address-2x the same at
#             QT_SCALE_FACTOR=2
#   about-mpris     while About shows, the desktop's media controls (playerctl
#             on a private session bus) neither pause, stop, seek, set the
#             stream's volume nor quit, and Raise brings up About, not the
#             bar; after OK they act again: pause, and Quit ends as Exit does
#   box-mpris the sound server lost while a file plays: the "Warning" box;
#             with the server back, the media controls' play does nothing
#             (no tone on the sink) until OK, and acts then
#   settings-PATH   the Settings dialog closed by PATH (ok, cancel: clicks;
#             return, escape, alt-f4, wmctrl, close-box): the X server no
#             longer shows it; OK, Return, Cancel and Escape resume playback half a second
#             later, the window manager's closes leave it paused
#   open-PATH the Open dialog closed by PATH (cancel: a click; escape,
#             alt-f4, wmctrl, close-box): the X server no longer shows it,
#             and the file stays open and stopped: nothing plays until
#             Space on the bar plays it again; DefPath stays its folder
#   mode-slider     Mode, Slider on, Mode back, Slider off: the bar's client
#             area is back at the stored place, and Exit stores that place
#   slider-start    started with ShowSlider=1: the bar is as high as the
#             buttons and the slider's panel, as when the slider is switched
#             on; Slider off leaves only the buttons, on gives it back, and
#             Exit stores the slider's setting
#   about-place, settings-place   About (or Settings) shown five times: the
#             X server shows it at the same place each time, its client area
#             centred in the screen's free area
#   save-over-no, save-over-yes   Save As onto an existing file asks first:
#             No keeps the file byte for byte, Yes replaces it with the copy
# Every case ends with a click on Exit: status 0 and TUNORA.INI written.
# Usage: e2e_menu.sh CASE TUNORA PYTHON [TEXT_ROOM_PROBE]
set -euo pipefail
case_name=$1 tunora=$2 python=$3 probe=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
E2E_NAME=menu-e2e
. "$here/../support/e2e.sh"
private_sound_server
needs_tools Xvfb openbox xdotool xprop
private_home
start_window_manager
sound_check() { "$python" "$here/sound_check.py" "$tmp/sound.raw" "$@"; }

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
# The map state of window $1 as the X server reports it.
map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State/ {print $NF}'; }
viewable() { [ "$(map_state "$1")" = IsViewable ]; }
unmapped() { [ "$(map_state "$1")" = IsUnMapped ]; }
# Unmapped or destroyed, as a box that lives only while it asks.
closed() { ! viewable "$1"; }
# The client area of window $1: X Y WIDTH HEIGHT.
client_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}'
}
# The bar takes input again: a right click opens its menu, which Escape closes.
bar_takes_input() {
  local b before
  b=$(bar) || return 1
  before=$(visible_windows)
  xdotool mousemove --window "$b" 2 2 click 3
  wait_for 5 windows_changed || return 1
  xdotool key Escape
  wait_for 5 eval '[ "$(visible_windows)" = "$before" ]'
}
# Clicks Exit, and the player ends with status 0 having written TUNORA.INI.
exit_writes_settings() {
  click_exit
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Exit ended with status $status"
  grep -q '^\[Position\]' "$ini" || fail "Exit wrote no TUNORA.INI"
}
# Closes window $2 by path $1: a click at the client point $3 $4 (ok,
# cancel), a key (return, space, escape, alt-f4), wmctrl -c, or a click on
# the close box at the right end of the frame's caption.
close_by() {
  local path=$1 w=$2 x y width height
  case $path in
  ok | cancel) xdotool mousemove --window "$w" "$3" "$4" click 1 ;;
  return | space | escape | alt-f4)
    activate "$w"
    xdotool key "$(sed 's/alt-f4/alt+F4/; s/return/Return/; s/escape/Escape/' <<<"$path")"
    ;;
  wmctrl) wmctrl -i -c "$w" ;;
  close-box)
    read -r x y width height <<<"$(client_geometry "$w")"
    read -r _ _ top _ < <(xprop -id "$w" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    xdotool mousemove $((x + width - top / 2)) $((y - top / 2)) click 1
    ;;
  *) fail "no close path $path" ;;
  esac
}
# Starts the player on a 2-minute tone (at the scale factor $scale when set)
# and shows the About window; $about is its id.
show_about() {
  make_tone 660 120
  if [ -n "${scale:-}" ]; then QT_SCALE_FACTOR=$scale start_player "$tunora" "$tone"; else start_player "$tunora" "$tone"; fi
  wait_for 30 bar || fail "no bar appeared"
  menu Up Return
  wait_for 10 window 'About Tunora' || fail "no About window"
  about=$(window 'About Tunora')
  wait_for 10 viewable "$about" || fail "the About window is not mapped"
}
# A tone of $2 seconds at $1 Hz, -6 dBFS.
make_tone() {
  tone=$tmp/media/tone.wav
  sox -n -r 44100 -b 16 -c 1 "$tone" synth "$2" sine "$1" fade 0.01 "$2" 0.01 gain -6
}

# The player playing a 30 s tone, then the window titled $1 opened by the
# bar's menu keys that follow ($dialog).
open_by_menu() { # TITLE KEY...
  local title=$1
  shift
  private_bus
  make_tone 660 30
  start_player "$tunora" "$tone"
  wait_for 30 bar || fail "no bar appeared"
  wait_for 10 status_is Playing || fail "playerctl sees no playing tunora: $(playerctl -l 2>&1)"
  menu "$@"
  wait_for 10 window "$title" || fail "no $title window"
  dialog=$(window "$title")
  wait_for 10 viewable "$dialog" || fail "the $title window is not mapped"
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
  wait_for 10 managed "$(bar)" || fail "the window manager does not manage the bar"
  menu Down Down Down Return
  wait_for 10 window 'Tunora Settings' || fail "no Settings dialog"
  dialog=$(window 'Tunora Settings')
  activate "$dialog"
  # The first control holds the focus: Space ticks "Loop media files", Enter is OK.
  start_recording
  xdotool key space Return
  wait_for 10 gone 'Tunora Settings' || fail "the dialog stayed"
  # Without looping at most the 2 s of the file would sound; with it, it goes on.
  wait_for 10 sound_check --seconds 5 7 || true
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
  before=$(visible_windows)
  xdotool mousemove --window "$b" 2 2 click 3
  wait_for 5 windows_changed || fail "the bar opens no menu after OK"
  xdotool key Escape
  wait_for 5 eval '! windows_changed' || fail "Escape left the menu open"
  click_exit
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Exit after About ended with status $status"
  ;;

about-ok | about-return | about-return-address | about-space | about-alt-f4 | about-wmctrl | about-close-box)
  path=${case_name#about-}
  show_about
  if [ "$path" = return-address ]; then
    activate "$about"
    xdotool key Tab  # from OK to the address
    path=return
  fi
  close_by "$path" "$about" $((128 + 44)) $((237 + 12))
  wait_for 10 closed "$about" || fail "$path did not close the About window"
  bar_takes_input || fail "the bar takes no input after $path closed the About window"
  unmapped "$about" || fail "$path left the About window $(map_state "$about") rather than hidden"
  exit_writes_settings
  ;;

about-address | about-address-2x)
  [ -x "$probe" ] || fail "no text room probe"
  [ "$case_name" = about-address-2x ] && scale=2
  show_about
  env -u QT_SCALE_FACTOR "$probe" "$about" || fail "the address is cut off in its box"
  close_by space "$about"
  wait_for 10 unmapped "$about" || fail "Space left the About window $(map_state "$about")"
  exit_writes_settings
  ;;

about-mpris)
  private_bus
  show_about
  wait_for 10 status_is Playing || fail "playerctl sees no playing tunora: $(playerctl -l 2>&1)"
  for command in pause play-pause stop; do
    playerctl -p tunora "$command"
    stays_false 2 status_is Paused || fail "playerctl $command acted while About shows"
  done
  at=$(playerctl -p tunora position)
  playerctl -p tunora position 0
  went_back() {
    now=$(playerctl -p tunora position)
    "$python" -c 'import sys; sys.exit(float(sys.argv[2]) >= float(sys.argv[1]))' "$at" "$now"
  }
  stays_false 2 went_back || fail "playerctl position 0 moved the file back from $at s to $now s while About shows"
  wait_for 10 volume_is 100% || fail "no sink input of the player at 100%: $(pactl list sink-inputs)"
  playerctl -p tunora volume 0.25
  stays_false 2 volume_is 25% || fail "playerctl volume 0.25 set the stream to 25% while About shows"
  # Raise brings up the window that takes the input, from behind the bar.
  activate "$(bar)"
  mpris_root Raise
  wait_for 5 is_active "$about" || fail "Raise made window $(xdotool getactivewindow) active, not About ($about)"
  mpris_root Quit
  stays_false 2 ended "$pid" || fail "Quit ended the player while About shows"
  close_by space "$about"
  wait_for 10 unmapped "$about" || fail "OK left the About window $(map_state "$about")"
  playerctl -p tunora pause
  wait_for 5 status_is Paused || fail "playerctl pause does nothing after OK"
  mpris_root Quit
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Quit after OK ended with status $status"
  grep -q '^\[Position\]' "$ini" || fail "Quit after OK wrote no TUNORA.INI"
  ;;

box-mpris)
  private_bus
  make_tone 660 120
  start_player "$tunora" "$tone"
  wait_for 30 bar || fail "no bar appeared"
  wait_for 10 status_is Playing || fail "playerctl sees no playing tunora: $(playerctl -l 2>&1)"
  kill -KILL "$sound_server"
  wait_for 15 window Warning || fail "no Warning box after the sound server was lost"
  box=$(window Warning)
  private_sound_server
  for command in play play-pause; do
    playerctl -p tunora "$command"
    stays_false 2 status_is Playing || fail "playerctl $command played behind the Warning box"
  done
  start_recording
  sleep 1
  stop_recording
  ! sound_check >/dev/null || fail "the tone sounds behind the Warning box"
  close_by return "$box"
  wait_for 10 closed "$box" || fail "Return left the Warning box $(map_state "$box")"
  playerctl -p tunora play
  wait_for 5 status_is Playing || fail "playerctl play does nothing after OK"
  exit_writes_settings
  ;;

settings-ok | settings-return | settings-cancel | settings-escape | settings-alt-f4 | settings-wmctrl | settings-close-box)
  path=${case_name#settings-}
  open_by_menu 'Tunora Settings' Down Down Down Return
  wait_for 5 status_is Paused || fail "Settings did not pause"
  [ "$path" = cancel ] && x=$((144 + 44)) || x=$((48 + 44))
  close_by "$path" "$dialog" "$x" $((120 + 12))
  wait_for 10 closed "$dialog" || fail "$path left the Settings dialog $(map_state "$dialog")"
  case $path in
  ok | return | cancel | escape) wait_for 5 status_is Playing || fail "$path did not resume playback" ;;
  *) stays_false 2 status_is Playing || fail "$path resumed playback" ;;
  esac
  bar_takes_input || fail "the bar takes no input after $path closed the Settings dialog"
  exit_writes_settings
  ;;

open-cancel | open-escape | open-alt-f4 | open-wmctrl | open-close-box)
  path=${case_name#open-}
  open_by_menu Open Down Return
  wait_for 5 eval '! status_is Playing' || fail "Open did not stop the file"
  # Cancel is the bottom right button.
  read -r _ _ width height <<<"$(client_geometry "$dialog")"
  close_by "$path" "$dialog" $((width - 40)) $((height - 25))
  wait_for 10 closed "$dialog" || fail "$path left the Open dialog $(map_state "$dialog")"
  stays_false 2 status_is Playing || fail "$path started playback"
  bar_takes_input || fail "the bar takes no input after $path closed the Open dialog"
  activate "$(bar)"
  xdotool key space
  wait_for 5 status_is Playing || fail "after $path the file does not play again: $(playerctl -p tunora status 2>&1)"
  exit_writes_settings
  # No choice was made: the dialogs' folder is still the file's.
  grep -aqx "DefPath=$tmp/media"$'\r' "$ini" || fail "after $path Exit stored $(grep -a DefPath "$ini")"
  ;;

mode-slider)
  printf '[Position]\r\nX=300\r\nY=200\r\n' >"$ini"
  make_tone 660 30
  start_player "$tunora" "$tone"
  wait_for 30 bar || fail "no bar appeared"
  height_is() { [ "$(client_geometry "$(bar)" | cut -d' ' -f4)" = "$1" ]; }
  place_is() { [ "$(client_geometry "$(bar)" | cut -d' ' -f1-2)" = "$1" ]; }
  framed() { ! xprop -id "$(bar)" _NET_FRAME_EXTENTS | grep -q '= 0, 0, 0, 0'; }
  click_mode() {
    local x y width height
    read -r x y width height <<<"$(client_geometry "$(bar)")"
    local w=$(((width - 3) / 6))
    xdotool mousemove $((x + 3 * w + 3 + w / 2)) $((y + w / 2)) click 1
  }
  wait_for 10 place_is "300 200" || fail "the bar did not start at 300 200: $(client_geometry "$(bar)")"
  click_mode
  wait_for 10 framed || fail "Mode gave the bar no frame"
  menu Up Up Return
  wait_for 10 height_is 41 || fail "Slider did not show: $(client_geometry "$(bar)")"
  click_mode
  wait_for 10 eval '! framed' || fail "Mode back left the frame"
  menu Up Up Return
  wait_for 10 height_is 17 || fail "Slider did not hide: $(client_geometry "$(bar)")"
  wait_for 10 place_is "300 200" || fail "the bar ended at $(client_geometry "$(bar)"), not at 300 200"
  exit_writes_settings
  [ "$(tr -d '\r' <"$ini" | sed -n '/^\[Position\]/,/^\[/p' | grep -E '^[XY]=' | tr '\n' ' ')" = "X=300 Y=200 " ] ||
    fail "Exit stored another place: $(tr -d '\r' <"$ini")"
  ;;

slider-start)
  printf '[Position]\r\nX=300\r\nY=200\r\n[Other]\r\nShowSlider=1\r\n' >"$ini"
  make_tone 660 30
  start_player "$tunora" "$tone"
  wait_for 30 bar || fail "no bar appeared"
  size_is() { [ "$(client_geometry "$(bar)" | cut -d' ' -f3-4)" = "$1" ]; }
  # At 96 dpi: 17-pixel buttons, a panel of the 18-pixel slider and 6 more.
  wait_for 10 size_is "105 41" || fail "started with the slider, the bar is $(client_geometry "$(bar)")"
  menu Up Up Return
  wait_for 10 size_is "105 17" || fail "Slider off left the bar at $(client_geometry "$(bar)")"
  menu Up Up Return
  wait_for 10 size_is "105 41" || fail "Slider on made the bar $(client_geometry "$(bar)")"
  menu Up Up Return
  wait_for 10 size_is "105 17" || fail "Slider off again left the bar at $(client_geometry "$(bar)")"
  exit_writes_settings
  grep -q "^ShowSlider=0"$'\r'"\$" "$ini" || fail "Exit stored $(grep ShowSlider "$ini")"
  ;;

about-place | settings-place)
  # The dialog's caption, the menu keys that open it, the key that closes it.
  if [ "$case_name" = about-place ]; then
    caption='About Tunora' opening=(Up Return) closing=space
  else
    caption='Tunora Settings' opening=(Down Down Down Return) closing=escape
  fi
  make_tone 660 120
  start_player "$tunora" "$tone"
  wait_for 30 bar || fail "no bar appeared"
  menu "${opening[@]}"
  wait_for 10 window "$caption" || fail "no $caption window"
  dialog=$(window "$caption")
  wait_for 10 viewable "$dialog" || fail "$caption is not mapped"
  first=$(client_geometry "$dialog")
  read -r x y width height <<<"$first"
  # Work area X,Y,WIDTH,HEIGHT: the free area the window is centred in.
  IFS=, read -r ax ay aw ah <<<"$(xprop -root _NET_WORKAREA | sed 's/.*= //' | cut -d, -f1-4 | tr -d ' ')"
  [ "$x $y" = "$((ax + (aw - width) / 2)) $((ay + (ah - height) / 2))" ] ||
    fail "$caption is at $first, not centred in the work area $ax,$ay ${aw}x$ah"
  place_is() { [ "$(client_geometry "$dialog")" = "$first" ]; }
  for showing in 2 3 4 5; do
    close_by "$closing" "$dialog"
    wait_for 10 closed "$dialog" || fail "$closing left $caption $(map_state "$dialog")"
    menu "${opening[@]}"
    wait_for 10 viewable "$dialog" || fail "$caption did not show again"
    wait_for 5 place_is || fail "showing $showing: $caption is at $(client_geometry "$dialog"), not $first"
  done
  close_by "$closing" "$dialog"
  wait_for 10 closed "$dialog" || fail "$closing left $caption $(map_state "$dialog")"
  exit_writes_settings
  ;;

save-over-no | save-over-yes)
  make_tone 660 30
  old=$tmp/media/old.wav
  printf 'the bytes of an older file\n' >"$old"
  cp "$old" "$tmp/old.before"
  start_player "$tunora" "$tone"
  wait_for 30 bar || fail "no bar appeared"
  menu Down Down Return
  wait_for 20 window 'Save As' || fail "no save dialog"
  dialog=$(window 'Save As')
  activate "$dialog"
  xdotool key --window "$dialog" ctrl+a
  xdotool type --delay 20 "$old"
  xdotool key Return
  two_save_windows() { [ "$(xdotool search --all --onlyvisible --pid "$pid" --name '^Save As$' | wc -l)" -ge 2 ]; }
  wait_for 10 two_save_windows || fail "no question before replacing $old"
  question=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Save As$' | grep -vx "$dialog" | head -1)
  activate "$question"
  if [ "$case_name" = save-over-no ]; then
    xdotool key n
    wait_for 10 closed "$question" || fail "No left the question open"
    activate "$dialog"
    xdotool key Escape
    wait_for 10 closed "$dialog" || fail "Escape left the save dialog open"
    cmp "$tmp/old.before" "$old" || fail "No changed $old"
  else
    xdotool key y
    wait_for 10 closed "$dialog" || fail "Yes left the save dialog open"
    wait_for 10 cmp -s "$tone" "$old" || fail "Yes did not replace $old with the copy"
  fi
  exit_writes_settings
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "menu e2e $case_name: passed"
