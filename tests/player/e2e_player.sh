#!/usr/bin/env bash
# The real player on a real X display (Xvfb) and a real sound server (the
# PulseAudio null sink of scripts/test), driven by xdotool, with its settings
# in a temporary folder. One case per run:
#   auto-exit    with AutoExit=1, a WAV named on the command line (its name
#                split at a blank, as an unquoted shell word would be) plays
#                once: its tone reaches the sink's monitor, the player ends by
#                itself with status 0 and TUNORA.INI stays as it was
#   exit-button  a click on Exit writes the bar's keys, in their order, into
#                a fresh TUNORA.INI and ends the player with status 0
#   missing      a missing file: the "Warning" box; OK ends the player with
#                status 0 and nothing is written
#   video        a video's picture (a solid colour) shows in the video window
#   run          scripts/run passes a file name on unchanged (two blanks in
#                a row) and plays it; without a file it plays the demo tune
#   not-utf8     under a window manager, a WAV whose folder and name are not
#                UTF-8 (Latin-1 bytes, as on an old disk) plays, and Exit
#                writes its folder byte for byte into a TUNORA.INI whose own
#                folder is not UTF-8 either
# Usage: e2e_player.sh CASE TUNORA COLOUR_PROBE PYTHON SOURCE_DIR BUILD_DIR
set -euo pipefail
case_name=$1 tunora=$2 probe=$3 python=$4 source_dir=$5 build_dir=$6
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TEST_DISPLAY:-}" ] || [ -z "${PULSE_SERVER:-}" ] || [ -z "${TUNORA_SINK:-}" ]; then
  echo "needs the display and the sound server that scripts/test starts" >&2
  exit 77
fi
export DISPLAY=$TEST_DISPLAY QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

tmp=$(mktemp -d /tmp/player-e2e.XXXXXX)
export XDG_CONFIG_HOME=$tmp/config HOME=$tmp/home
mkdir -p "$XDG_CONFIG_HOME" "$HOME" "$tmp/media"
ini=$XDG_CONFIG_HOME/TUNORA.INI
pid= recorder= wm= status=
cleanup() {
  [ -n "$pid" ] && kill -- "-$pid" 2>/dev/null
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -s "$tmp/player.log" ] && tail -40 "$tmp/player.log" >&2
  exit 1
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
# Waits up to $1 seconds for the player to end and keeps its exit status.
wait_exit() {
  wait_for "$1" bash -c "! kill -0 $pid" || fail "the player did not end within $1 s"
  status=0
  wait "$pid" || status=$?
  pid=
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
sound_check() { "$python" "$here/sound_check.py" "$tmp/sound.raw" "$@"; }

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
  # No window manager runs here to keep the bar above a new video window.
  xdotool windowraise "$bar"
  xdotool mousemove --window "$bar" $((5 * w + 3 + w / 2)) $((h / 2)) click 1
}

# A 2 s tone of 660 Hz at -6 dBFS, in a folder and a name with a blank.
make_tone() {
  mkdir -p "$tmp/media/my music"
  tone="$tmp/media/my music/my song.wav"
  sox -n -r 44100 -b 16 -c 1 "$tone" synth 2 sine 660 fade 0.01 2 0.01 gain -6
}

case $case_name in
auto-exit)
  make_tone
  printf '[Position]\r\nX=300\r\nY=200\r\n[External]\r\nMixer=keep-me\r\n[Other]\r\nDefPath=/elsewhere\r\nAutoExit=1\r\nShowSlider=1\r\nMoveMode=0\r\nLoopFiles=0\r\n' >"$ini"
  cp "$ini" "$tmp/ini.before"
  start_recording
  # Unquoted, as a shell passes the name: the player joins the words again.
  start_player "$tunora" "$tmp/media/my" "music/my" "song.wav"
  wait_exit 30
  stop_recording
  [ "$status" -eq 0 ] || fail "the automatic exit ended with status $status"
  cmp -s "$ini" "$tmp/ini.before" || fail "the automatic exit changed TUNORA.INI: $(cat -A "$ini")"
  sound_check --tone 660 --seconds 1.6 2.6 || fail "the tone did not reach the sink exactly once"
  ;;

exit-button)
  make_tone
  start_player "$tunora" "$tone"
  wait_for 30 bar_window || fail "no bar appeared"
  eval "$(xdotool getwindowgeometry --shell "$(bar_window)")"
  [ "$X,$Y" = "20,1" ] || fail "the bar stands at $X,$Y, not at 20,1 as without a settings file"
  click_exit
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Exit ended with status $status"
  [ -f "$ini" ] || fail "Exit wrote no TUNORA.INI"
  # A fresh file holds the keys in the order they were written.
  expected=$(printf '%s\n' '[Position]' X=20 Y=1 '[External]' Mixer=none '[Other]' "DefPath=$tmp/media/my music" \
    AutoExit=0 ShowSlider=0 MoveMode=0 LoopFiles=0)
  written=$(tr -d '\r' <"$ini" | grep -v '^[[:space:]]*$')
  [ "$written" = "$expected" ] || fail "TUNORA.INI after Exit:
$written
expected:
$expected"
  ;;

missing)
  start_player "$tunora" "$tmp/media/no such.wav"
  wait_for 30 xdotool search --all --onlyvisible --pid "$pid" --name '^Warning$' || fail "no Warning box"
  box=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Warning$' | head -1)
  xdotool windowfocus --sync "$box" key Return
  wait_exit 15
  [ "$status" -eq 0 ] || fail "the player ended with status $status after the warning"
  [ ! -e "$ini" ] || fail "a failed open wrote TUNORA.INI"
  ;;

video)
  clip=$tmp/media/clip.avi
  ffmpeg -v error -f lavfi -i color=c=0xE07020:s=320x240:r=25:d=6 -f lavfi -i sine=f=440:d=6 \
    -c:v mjpeg -q:v 2 -pix_fmt yuvj420p -c:a pcm_s16le -shortest "$clip"
  start_player "$tunora" "$clip"
  wait_for 30 xdotool search --all --onlyvisible --pid "$pid" --name '^Video Window - ' || fail "no video window"
  video=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Video Window - ' | head -1)
  name=$(xdotool getwindowname "$video")
  [ "$name" = "Video Window - $clip" ] || fail "the video window is captioned \"$name\""
  # The picture covers at least half of the window, whatever its size.
  wait_for 15 "$probe" "$video" E07020 50 || { "$probe" "$video" E07020 50; fail "the picture is not on the screen"; }
  click_exit
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Exit ended with status $status"
  ;;

run)
  # The build is done: scripts/run finds it up to date and starts the player.
  # A file whose name has two blanks in a row arrives whole only when every
  # argument is passed on unchanged; AutoExit ends that run by itself.
  sox -n -r 44100 -b 16 -c 1 "$tmp/media/two  blanks.wav" synth 2 sine 660 fade 0.01 2 0.01 gain -6
  printf '[Other]\r\nAutoExit=1\r\n' >"$ini"
  start_recording
  start_player env BUILD_DIR="$build_dir" "$source_dir/scripts/run" "$tmp/media/two  blanks.wav"
  wait_exit 300
  stop_recording
  [ "$status" -eq 0 ] || fail "scripts/run FILE ended with status $status"
  sound_check --tone 660 --seconds 1.6 2.6 || fail "scripts/run did not play the file once"
  # Without a file: the demo tune, until Exit.
  rm "$ini"
  start_recording
  start_player env BUILD_DIR="$build_dir" "$source_dir/scripts/run"
  wait_for 300 bar_window || fail "scripts/run showed no bar"
  wait_for 20 sound_check || fail "the demo tune did not reach the sink"
  click_exit
  wait_exit 15
  stop_recording
  [ "$status" -eq 0 ] || fail "scripts/run ended with status $status"
  ;;

not-utf8)
  command -v openbox >/dev/null || fail "openbox is missing (scripts/install-deps --tests installs it)"
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm=$!
  wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK || fail "the window manager did not start"
  export XDG_CONFIG_HOME=$tmp/$(printf 'conf\xefig')
  ini=$XDG_CONFIG_HOME/TUNORA.INI
  folder=$tmp/media/$(printf 'M\xfcsik')
  mkdir -p "$folder"
  song=$folder/$(printf 'caf\xe9.wav')
  sox -n -r 44100 -b 16 -c 1 "$tmp/media/plain.wav" synth 2 sine 660 fade 0.01 2 0.01 gain -6
  mv "$tmp/media/plain.wav" "$song"
  printf '[Other]\r\nLoopFiles=1\r\n' | { mkdir -p "$XDG_CONFIG_HOME" && cat >"$ini"; }
  start_recording
  start_player "$tunora" "$song"
  wait_for 30 bar_window || fail "no bar appeared"
  # Looping, the tone sounds until Exit; a failed open would show a box instead.
  wait_for 20 sound_check --tone 660 || fail "the file did not play"
  if xdotool search --all --onlyvisible --pid "$pid" --name '^Warning$' >/dev/null 2>&1; then
    fail "the open-failure box is shown"
  fi
  click_exit
  wait_exit 15
  stop_recording
  [ "$status" -eq 0 ] || fail "Exit ended with status $status"
  grep -aqx "DefPath=$folder"$'\r' "$ini" || fail "DefPath is not the folder's bytes: $(cat -A "$ini")"
  # Nothing went to a folder named by a decoded, and so different, name.
  [ "$(find "$tmp" -name "$(printf 'conf\xef\xbf\xbdig')" -o -name "$(printf 'M\xef\xbf\xbdsik')" | wc -l)" -eq 0 ] ||
    fail "a decoded sibling folder was written"
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "player e2e $case_name: passed"
