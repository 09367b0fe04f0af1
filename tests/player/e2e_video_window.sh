#!/usr/bin/env bash
# The video window of the real player under a real window manager (openbox on
# an Xvfb display of this script's own), with its settings in a temporary
# folder and a sound server of its own. Every case ends with
# a click on Exit: status 0 and TUNORA.INI written. One case per run:
#   after-audio  a WAV played with no TUNORA.INI and Exit (no [VidWin] then),
#                then a run on a video: its window is mapped at the video's
#                natural size at the top left corner and shows the picture;
#                the next run shows it at the place and size Exit stored
#   stored-sizes a [VidWin] whose width or height is 0, or too small for the
#                frame's caption and the button row, or 0 far off the screen:
#                the window is mapped, on the screen, the button row whole
#   no-picture   a file without a picture (song.Wav, an MP3, a name
#                without extension) and no TUNORA.INI: it sounds, and the
#                video window is never mapped
#   reshow       in a run started without TUNORA.INI, the window moved and
#                closed, then opened again: it comes back at its new place
#   maximized    Maximized=1 with a stored size: restored, the window has
#                the stored outer size at the top left corner, and a second
#                cycle stores the same size again
#   close-box, alt-f4, wmctrl-close
#                the video window closed that way, normal and maximized:
#                unmapped, [VidWin] written as its close box writes it, and
#                Open shows it again at the stored place (maximized again
#                after a maximized close)
#   huge-sizes   a stored size larger than the screen (3840 x 2160, 20000 x
#                20000, 2147483647 x 2147483647): the window is fitted into the
#                screen, the player's peak memory stays bounded, and Exit ends
#                it and stores the fitted place and size
#   minimize-open  Minimize, the bar restored from the task bar, a video
#                opened: its window is mapped (started on a video and on a
#                sound file)
# Usage: e2e_video_window.sh CASE TUNORA COLOUR_PROBE
set -euo pipefail
case_name=$1 tunora=$2 probe=$3
E2E_NAME=video-window
. "$(dirname "$0")/../support/e2e.sh"
private_sound_server
needs_tools Xvfb openbox wmctrl xdotool xwininfo xprop sox ffmpeg
private_home
start_window_manager
read -r screen_w screen_h <<<"$(xwininfo -root | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w, h}')"

bar_window() { xdotool search --all --onlyvisible --pid "$pid" --name '^Tunora 1.25$' 2>/dev/null | head -1 | grep .; }
# The shown video window (a new X window at each showing).
video_window() { xdotool search --all --onlyvisible --pid "$pid" --name '^Video Window' 2>/dev/null | head -1 | grep .; }
# Any video window of the player, shown or not, and its map state.
video_state() {
  local w
  w=$(xdotool search --all --pid "$pid" --name '^Video Window' 2>/dev/null | head -1) || true
  if [ -z "$w" ]; then echo "no video window"; else xwininfo -id "$w" | awk '/Map State/ {print $NF}'; fi
}
# Client place and size "X Y W H" (xwininfo; xdotool counts a frame twice).
client_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
# The window manager's frame "LEFT RIGHT TOP BOTTOM" once it has framed it.
frame_extents() { xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ','; }
framed() { [ -n "$(frame_extents "$1")" ]; }
# Outer place and size "X Y W H": what [VidWin] stores.
outer_geometry() {
  local x y w h l r t b
  read -r x y w h <<<"$(client_geometry "$1")"
  read -r l r t b <<<"$(frame_extents "$1")"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
# Waits for the video window to be shown and framed; sets $video.
await_video() {
  wait_for 30 video_window || fail "the video window is not mapped ($(video_state))"
  video=$(video_window)
  wait_for 10 framed "$video" || fail "the video window has no frame"
}
is_maximized() { xprop -id "$1" _NET_WM_STATE | grep MAXIMIZED_VERT | grep -q MAXIMIZED_HORZ; }
is_normal() { ! xprop -id "$1" _NET_WM_STATE | grep -q MAXIMIZED; }
client_is() { [ "$(client_geometry "$video")" = "$1" ]; }
vidwin_keys() { tr -d '\r' <"$ini" | sed -n '/^\[VidWin\]/,/^\[/p' | grep '=' | tr '\n' ' '; }
# The window writes its section as it hides: the X server may show it
# unmapped a moment before the file holds the keys.
vidwin_is() { [ "$(vidwin_keys)" = "$1" ]; }
stored_keys() { # X Y W H MAXIMIZED: the section as the window writes it
  echo "Y=$2 X=$1 height=$4 width=$3 Maximized=$5 "
}

# Clicks Exit (six buttons of width w and the 3-pixel gap, Exit at 5w + 3)
# and expects the player to end with status 0, TUNORA.INI written.
exit_player() {
  local bar WINDOW X Y WIDTH HEIGHT SCREEN
  bar=$(bar_window) || fail "the bar is gone"
  wait_for 10 managed "$bar" || fail "the window manager does not manage the bar"
  eval "$(xdotool getwindowgeometry --shell "$bar")"
  local w=$(((WIDTH - 3) / 6))
  xdotool mousemove --window "$bar" $((5 * w + 3 + w / 2)) $((w / 2)) click 1
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Exit ended the player with status $status"
  grep -q '^\[Position\]' "$ini" || fail "Exit wrote no [Position]: $(cat "$ini" 2>/dev/null)"
  grep -q '^LoopFiles=' "$ini" || fail "Exit wrote no options: $(cat "$ini")"
}

# "Open..." from the bar's menu with the name typed into the dialog.
open_file() {
  local bar before dialog
  bar=$(bar_window) || fail "the bar is gone"
  before=$(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null | sort | tr '\n' ' ')
  xdotool mousemove --window "$bar" 2 2 click 3
  menu_shown() { [ "$(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null | sort | tr '\n' ' ')" != "$before" ]; }
  wait_for 10 menu_shown || fail "the bar's menu did not open"
  xdotool key Down Return
  wait_for 20 xdotool search --all --onlyvisible --pid "$pid" --name '^Open$' || fail "no Open dialog"
  dialog=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Open$' | head -1)
  xdotool windowactivate "$dialog" 2>/dev/null || true
  wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $dialog ]" || fail "the Open dialog has no keyboard"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 10 "$1"
  xdotool key Return
  wait_for 10 bash -c "! xdotool search --all --onlyvisible --pid $pid --name '^Open\$'" || fail "the Open dialog stayed"
}

make_clip() { # FILE SECONDS: a 320 x 240 picture of one colour and a tone
  ffmpeg -v error -f lavfi -i color=c=0xE07020:s=320x240:r=25:d="$2" -f lavfi -i sine=f=440:d="$2" \
    -c:v mjpeg -q:v 2 -pix_fmt yuvj420p -c:a pcm_s16le -shortest "$1"
}
clip=$tmp/media/clip.avi
make_clip "$clip" 60
tone=$tmp/media/tone.wav
sox -n -r 44100 -b 16 -c 1 "$tone" synth 60 sine 660 gain -20

# The designed button row at 96 dpi: 25 high with 5 above and below; its
# three buttons span 80 pixels.
row_height=35 row_span=80
# The button row stands whole in the client area, under a panel of some height.
row_is_whole() {
  local _x _y w h
  read -r _x _y w h <<<"$(client_geometry "$video")"
  [ "$w" -ge "$row_span" ] && [ "$h" -gt "$row_height" ]
}
# The outer frame lies within the screen.
on_screen() {
  local x y w h
  read -r x y w h <<<"$(outer_geometry "$video")"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ]
}

# Closes the shown video window by way $1.
close_video() {
  case $1 in
  close-box)
    # openbox puts the close button at the right end of the title bar.
    local x y w h _l r t _b
    read -r x y w h <<<"$(outer_geometry "$video")"
    read -r _l r t _b <<<"$(frame_extents "$video")"
    xdotool mousemove $((x + w - r - t / 2)) $((y + t / 2)) click 1
    ;;
  alt-f4)
    xdotool windowactivate "$video" 2>/dev/null || true
    wait_for 10 bash -c "[ \"\$(xdotool getactivewindow)\" = $video ]" || fail "the video window has no keyboard"
    xdotool key --clearmodifiers alt+F4
    ;;
  wmctrl-close) wmctrl -i -c "$video" ;;
  esac
  wait_for 10 bash -c "! xdotool search --all --onlyvisible --pid $pid --name '^Video Window'" ||
    fail "$1 left the video window shown"
  kill -0 "$pid" 2>/dev/null || fail "$1 on the video window ended the player"
}

case $case_name in
after-audio)
  start_player "$tunora" "$tone"
  wait_for 30 bar_window || fail "no bar appeared"
  exit_player
  ! grep -q VidWin "$ini" || fail "the audio-only run wrote [VidWin]: $(cat "$ini")"
  start_player "$tunora" "$clip"
  await_video
  read -r left _ top _ <<<"$(frame_extents "$video")"
  # No size stored: the panel at the natural size, at the place stored (0, 0).
  wait_for 10 client_is "$left $top 320 $((240 + row_height))" ||
    fail "the video window is at $(client_geometry "$video"), not $left $top 320 $((240 + row_height))"
  wait_for 15 "$probe" "$video" E07020 50 || { "$probe" "$video" E07020 50; fail "the picture is not on the screen"; }
  stored=$(outer_geometry "$video")
  exit_player
  # shellcheck disable=SC2086 # the four numbers
  vidwin_is "$(stored_keys $stored 0)" || fail "[VidWin] after Exit: $(vidwin_keys), not $(stored_keys $stored 0)"
  start_player "$tunora" "$clip"
  await_video
  wait_for 10 bash -c "[ \"\$(xwininfo -id $video | grep -c IsViewable)\" = 1 ]" || fail "not mapped in the next run"
  [ "$(outer_geometry "$video")" = "$stored" ] || fail "the next run shows it at $(outer_geometry "$video"), not $stored"
  exit_player
  ;;

stored-sizes)
  # X Y width height: what the window must come to
  rows=(
    "0 0 0 0|natural"
    "200 150 400 0|natural"
    "5000 4000 0 0|natural"
    "-900 -700 0 300|natural"
    "100 100 30 20|minimum"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r stored want <<<"$row"
    read -r sx sy sw sh <<<"$stored"
    printf '[VidWin]\r\nY=%s\r\nX=%s\r\nheight=%s\r\nwidth=%s\r\nMaximized=0\r\n' "$sy" "$sx" "$sh" "$sw" >"$ini"
    start_player "$tunora" "$clip"
    wait_for 30 bar_window || fail "no bar appeared ($stored)"
    await_video
    wait_for 10 on_screen || fail "stored $stored: the window lies at $(outer_geometry "$video"), off the screen"
    read -r ox oy ow oh <<<"$(outer_geometry "$video")"
    if [ "$want" = natural ]; then
      wait_for 10 bash -c "[ \"\$(xwininfo -id $video | awk '/^ *Width:/ {print \$NF}')\" = 320 ]" ||
        fail "stored $stored: the window is $(client_geometry "$video"), not at the natural size"
      read -r _ _ cw ch <<<"$(client_geometry "$video")"
      [ "$ch" = $((240 + row_height)) ] || fail "stored $stored: the client area is ${cw}x$ch"
      # At the stored place where the window fits there.
      if [ "$sx" -ge 0 ] && [ "$sy" -ge 0 ] && [ $((sx + ow)) -le "$screen_w" ] && [ $((sy + oh)) -le "$screen_h" ]; then
        [ "$ox $oy" = "$sx $sy" ] || fail "stored $stored: the window is at $ox $oy, not at the stored place"
      fi
    else
      wait_for 10 row_is_whole || fail "stored $stored: the client area $(client_geometry "$video") cuts the button row"
      [ "$ox $oy" = "$sx $sy" ] || fail "stored $stored: the window is at $ox $oy, not at the stored place"
    fi
    exit_player
    # shellcheck disable=SC2086 # the four numbers
    vidwin_is "$(stored_keys $ox $oy $ow $oh 0)" || fail "stored $stored: Exit stored $(vidwin_keys)"
  done
  ;;

no-picture)
  cp "$tone" "$tmp/media/song.Wav"
  cp "$tone" "$tmp/media/no extension"
  ffmpeg -v error -i "$tone" -t 30 "$tmp/media/tone.mp3"
  # The last second recorded holds the tone: the file is open and playing.
  sounding() {
    python3 -c 'import array, sys
d = open(sys.argv[1], "rb").read()[-88200:]
a = array.array("h", d[:len(d) // 2 * 2])
sys.exit(0 if a and max(map(abs, a)) > 1000 else 1)' "$tmp/sound.raw"
  }
  for file in "$tmp/media/song.Wav" "$tmp/media/tone.mp3" "$tmp/media/no extension"; do
    rm -f "$ini"
    start_recording
    start_player "$tunora" "$file"
    wait_for 30 bar_window || fail "no bar appeared for $file"
    wait_for 30 sounding || fail "$file is not heard"
    [ "$(video_state)" != IsViewable ] || fail "$file mapped the video window"
    stop_recording
    exit_player
  done
  ;;

reshow)
  start_player "$tunora" "$clip"
  await_video
  wmctrl -i -r "$video" -e 0,400,300,-1,-1
  wait_for 10 bash -c "xwininfo -id $video | grep -q 'Absolute upper-left X:  *400\$'" || fail "the move did not happen"
  moved=$(client_geometry "$video")
  close_video wmctrl-close
  for showing in 1 2; do
    open_file "$clip"
    await_video
    wait_for 10 client_is "$moved" || fail "showing $showing: the window is at $(client_geometry "$video"), not $moved"
    close_video wmctrl-close
  done
  exit_player
  ;;

maximized)
  printf '[VidWin]\r\nY=120\r\nX=140\r\nheight=300\r\nwidth=400\r\nMaximized=1\r\n' >"$ini"
  for cycle in 1 2; do
    start_player "$tunora" "$clip"
    await_video
    wait_for 10 is_maximized "$video" || fail "cycle $cycle: the window is not maximized"
    wmctrl -i -r "$video" -b remove,maximized_vert,maximized_horz
    wait_for 10 is_normal "$video" || fail "cycle $cycle: the window stays maximized"
    outer_is() { [ "$(outer_geometry "$video")" = "0 0 400 300" ]; }
    wait_for 10 outer_is || fail "cycle $cycle: restored to $(outer_geometry "$video"), not 0 0 400 300"
    close_video wmctrl-close
    wait_for 10 vidwin_is "$(stored_keys 0 0 400 300 0)" || fail "cycle $cycle: [VidWin] is $(vidwin_keys)"
    exit_player
    sed -i 's/^Maximized=0/Maximized=1/' "$ini"
  done
  ;;

close-box | alt-f4 | wmctrl-close)
  start_player "$tunora" "$clip"
  await_video
  wmctrl -i -r "$video" -e 0,300,200,-1,-1
  wait_for 10 bash -c "xwininfo -id $video | grep -q 'Absolute upper-left X:  *300\$'" || fail "the move did not happen"
  normal=$(outer_geometry "$video")
  close_video "$case_name"
  # shellcheck disable=SC2086 # the four numbers
  wait_for 10 vidwin_is "$(stored_keys $normal 0)" || fail "[VidWin] after $case_name: $(vidwin_keys), not $(stored_keys $normal 0)"
  open_file "$clip"
  await_video
  wait_for 10 bash -c "[ \"\$(xwininfo -id $video | grep -c IsViewable)\" = 1 ]" || fail "Open left it unmapped"
  shown_at_normal() { [ "$(outer_geometry "$video")" = "$normal" ]; }
  wait_for 10 shown_at_normal || fail "Open showed it at $(outer_geometry "$video"), not $normal"
  # Maximized: the close writes only that; Open shows it maximized again.
  wmctrl -i -r "$video" -b add,maximized_vert,maximized_horz
  wait_for 10 is_maximized "$video" || fail "the window did not maximize"
  close_video "$case_name"
  # shellcheck disable=SC2086 # the four numbers
  wait_for 10 vidwin_is "$(stored_keys $normal 1)" || fail "[VidWin] after a maximized $case_name: $(vidwin_keys)"
  open_file "$clip"
  await_video
  wait_for 10 is_maximized "$video" || fail "Open after a maximized $case_name did not maximize it"
  exit_player
  ;;

huge-sizes)
  # A window as large as the screen takes some 4 MB a copy; one in proportion
  # to these sizes, gigabytes.
  peak_bound_kb=$((300 * 1024))
  peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$pid/status"; }
  fits_screen() { [ "$(outer_geometry "$video")" = "0 0 $screen_w $screen_h" ]; }
  fits_or_swells() { fits_screen || [ "$(peak_kb)" -gt "$peak_bound_kb" ]; }
  for stored in "3840 2160" "20000 20000" "2147483647 2147483647"; do
    read -r sw sh <<<"$stored"
    printf '[VidWin]\r\nY=0\r\nX=0\r\nheight=%s\r\nwidth=%s\r\nMaximized=0\r\n' "$sh" "$sw" >"$ini"
    start_player "$tunora" "$clip"
    wait_for 30 bar_window || fail "no bar appeared ($stored)"
    await_video
    # Fails at once on a window that grows beyond the bound meanwhile.
    wait_for 15 fits_or_swells || true
    fits_screen || fail "stored $stored: the window lies at $(outer_geometry "$video"), not over the screen's free area; peak memory $(peak_kb) kB"
    [ "$(peak_kb)" -le "$peak_bound_kb" ] || fail "stored $stored: peak memory $(peak_kb) kB"
    exit_player
    vidwin_is "$(stored_keys 0 0 "$screen_w" "$screen_h" 0)" || fail "stored $stored: Exit stored $(vidwin_keys)"
  done
  ;;

minimize-open)
  iconic() { xprop -id "$1" WM_STATE | grep -q 'state: Iconic'; }
  for first in "$tone" "$clip"; do
    start_player "$tunora" "$first"
    wait_for 30 bar_window || fail "no bar appeared ($first)"
    [ "$first" = "$clip" ] && await_video
    bar=$(bar_window)
    wait_for 10 managed "$bar" || fail "the window manager does not manage the bar"
    eval "$(xdotool getwindowgeometry --shell "$bar" | grep -E '^(WIDTH)=')"
    w=$(((WIDTH - 3) / 6))
    xdotool mousemove --window "$bar" $((4 * w + 3 + w / 2)) $((w / 2)) click 1
    wait_for 10 iconic "$bar" || fail "Minimize left the bar $(xprop -id "$bar" WM_STATE | tail -1)"
    # What a task bar does: asks the window manager to activate the window.
    wmctrl -i -a "$bar"
    wait_for 10 managed "$bar" || fail "the bar did not come back from the task bar"
    open_file "$clip"
    wait_for 30 video_window || fail "started on $first: the opened video's window is $(video_state)"
    await_video
    wait_for 10 managed "$video" || fail "started on $first: the opened video's window is $(xprop -id "$video" WM_STATE | tail -1)"
    exit_player
  done
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "PASS: $case_name"
