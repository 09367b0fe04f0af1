#!/usr/bin/env bash
# The real player on a real X display (Xvfb) and a real sound server (a
# PulseAudio null sink), both of the case's own, driven by xdotool, with its
# settings in a temporary folder. One case per run:
#   auto-exit    with AutoExit=1, a WAV named on the command line (its name
#                split at a blank, as an unquoted shell word would be) plays
#                once: its tone reaches the sink's monitor, the player ends by
#                itself with status 0 and TUNORA.INI stays as it was
#   exit-button  a click on Exit writes the bar's keys, in their order, into
#                a fresh TUNORA.INI and ends the player with status 0
#   missing      a missing file: the "Warning" box; OK ends the player with
#                status 0 and nothing is written
#   video        a video's picture (a solid colour) shows in the video window
#   placement    under a window manager, on a display of its own: a video
#                opens its window at the natural size; moved and resized,
#                Exit writes [VidWin] ahead of the bar's keys and the next
#                run opens it at the same place and size; maximized, Exit,
#                and the next run opens it maximized
#   run          scripts/run passes a file name on unchanged (two blanks in
#                a row) and plays it; without a file it plays the demo tune
#   not-utf8     under a window manager, a WAV whose folder and name are not
#                UTF-8 (Latin-1 bytes, as on an old disk) plays, and Exit
#                writes its folder byte for byte into a TUNORA.INI whose own
#                folder is not UTF-8 either
#   causes       failed opens of differing causes (a missing file, a folder,
#                a file that is not media, a MIDI file without a soundfont):
#                the "Warning" box says the failed-open sentence, its detail
#                (behind "Show Details...") the cause, and stderr the same
#                cause under tunora.media; both read as a user copies them
#   frozen-start the case's sound server, frozen (SIGSTOP) before
#                the player starts: within a bounded wait the "Warning" box
#                of the failed open appears; OK ends the player with status 0
#   frozen-exit  that server frozen while a looped WAV plays: Exit writes the
#                settings and ends the player with status 0 without waiting
#                for the server
#   riff-sizes   WAV and AVI files whose RIFF size claims more than the file
#                holds (a WAV written to a pipe, copies cut short) play what
#                their bytes hold: the tone reaches the sink, no "Warning"
#                box, and the automatic exit ends the player with status 0
#   end-signals  TERM, INT and HUP, each to a player whose bar was moved to
#                333,444: it ends with status 0 having written that place
#   ini-link     TUNORA.INI a link into a dotfiles folder that does not hold
#                the file yet (the folder made or not): Exit keeps the link
#                and writes the file where it points
#   stale-temp   a temporary TUNORA.INI left by a killed writer goes at the
#                next Exit, whether the write goes ahead or is refused (a
#                read-only file: the error box); TUNORA.INI is whole
# Usage: e2e_player.sh CASE TUNORA COLOUR_PROBE PYTHON SOURCE_DIR BUILD_DIR
set -euo pipefail
case_name=$1 tunora=$2 probe=$3 python=$4 source_dir=$5 build_dir=$6
here=$(cd "$(dirname "$0")" && pwd)
E2E_NAME=player-e2e
. "$here/../support/e2e.sh"
private_home
private_sound_server
# Bare: the cases under a window manager start openbox on it.
private_display
sound_check() { "$python" "$here/sound_check.py" "$tmp/sound.raw" "$@"; }


# A 2 s tone of 660 Hz at -6 dBFS, in a folder and a name with a blank.
make_tone() {
  mkdir -p "$tmp/media/my music"
  tone="$tmp/media/my music/my song.wav"
  sox -n -r 44100 -b 16 -c 1 "$tone" synth 2 sine 660 fade 0.01 2 0.01 gain -6
}

private_sink_running() { pactl list sinks short | grep -q "private_null.*RUNNING"; }
video_window() { xdotool search --all --onlyvisible --pid "$pid" --name '^Video Window - ' | head -1; }
# Client place and size of a window, and the frame around it. (xdotool's
# place of a framed window counts the frame twice; xwininfo's does not.)
client_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
frame_extents() { xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ','; }
# What the player last copied to the clipboard (nothing once it has ended).
copied() { xclip -o -selection clipboard 2>/dev/null; }
copied_other_than() { local now; now=$(copied) && [ -n "$now" ] && [ "$now" != "$1" ]; }
vidwin_keys() { tr -d '\r' <"$ini" | sed -n '/^\[VidWin\]/,/^\[/p' | grep '='; }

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
  timeout 10 xdotool windowfocus --sync "$box" key Return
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

placement)
  start_window_manager
  clip=$tmp/media/clip.avi
  ffmpeg -v error -f lavfi -i color=c=0x2080E0:s=320x240:r=25:d=30 -c:v mjpeg -q:v 2 -pix_fmt yuvj420p "$clip"
  # No settings file: the panel at the video's natural size, 320 x 240.
  start_player "$tunora" "$clip"
  wait_for 30 video_window || fail "no video window"
  video=$(video_window)
  wait_for 10 bash -c "xprop -id $video _NET_FRAME_EXTENTS | grep -q =" || fail "the video window has no frame"
  read -r _ _ w h <<<"$(client_geometry "$video")"
  [ "$w" = 320 ] && [ "$h" -gt 240 ] || fail "the new video window is ${w}x$h, not 320 wide above its button row"
  # Moved and resized by the user.
  wmctrl -i -r "$video" -e 0,150,90,420,360
  wait_for 10 bash -c "xdotool getwindowgeometry $video | grep -q 'Geometry: 420x360'" || fail "the resize did not happen"
  read -r cx cy cw ch <<<"$(client_geometry "$video")"
  read -r left right top bottom <<<"$(frame_extents "$video")"
  click_exit
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Exit ended with status $status"
  first=$(tr -d '\r' <"$ini" | grep '^\[' | head -2 | tr '\n' ' ')
  [ "$first" = "[VidWin] [Position] " ] || fail "TUNORA.INI does not start with [VidWin], [Position]: $(cat "$ini")"
  expected=$(printf '%s\n' "Y=$((cy - top))" "X=$((cx - left))" "height=$((ch + top + bottom))" \
    "width=$((cw + left + right))" Maximized=0)
  [ "$(vidwin_keys)" = "$expected" ] || fail "[VidWin] after Exit:
$(vidwin_keys)
expected (outer place and size):
$expected"
  # The next run: the same place and size.
  start_player "$tunora" "$clip"
  wait_for 30 video_window || fail "no video window in the second run"
  video=$(video_window)
  same_place() { [ "$(client_geometry "$video")" = "$cx $cy $cw $ch" ]; }
  wait_for 10 same_place ||
    fail "the second run opened the window at $(client_geometry "$video"), not at $cx $cy $cw $ch"
  # Maximized, Exit, and the next run opens it maximized.
  wmctrl -i -r "$video" -b add,maximized_vert,maximized_horz
  wait_for 10 bash -c "xprop -id $video _NET_WM_STATE | grep -q MAXIMIZED_HORZ" || fail "the window did not maximize"
  click_exit
  wait_exit 15
  vidwin_keys | grep -qx 'Maximized=1' || fail "[VidWin] after Exit maximized: $(vidwin_keys)"
  start_player "$tunora" "$clip"
  wait_for 30 video_window || fail "no video window in the third run"
  video=$(video_window)
  wait_for 10 bash -c "xprop -id $video _NET_WM_STATE | grep MAXIMIZED_VERT | grep -q MAXIMIZED_HORZ" ||
    fail "the third run did not open the window maximized: $(xprop -id "$video" _NET_WM_STATE)"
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
  start_window_manager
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

causes)
  command -v xclip >/dev/null || fail "xclip is missing (scripts/install-deps --tests installs it)"
  sentence="Sound card busy, required driver missing, or format not supported by Tunora."
  mkdir -p "$tmp/media/a folder" "$tmp/no-data"
  printf 'a shopping list, not a song\n' >"$tmp/media/notes.txt"
  printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\14\0\220\74\100\60\200\74\0\0\377\57\0' >"$tmp/media/tune.mid"
  # The file, the start of the cause, and the run's environment.
  rows=(
    "$tmp/media/no such.wav|the file does not exist|"
    "$tmp/media/a folder|it is a folder, not a file|"
    "$tmp/media/notes.txt|not a media file|"
    "$tmp/media/tune.mid|no General MIDI soundfont found|XDG_DATA_HOME=$tmp/no-data XDG_DATA_DIRS=$tmp/no-data"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r file cause environment <<<"$row"
    what="\"$file\" ($cause)"
    # shellcheck disable=SC2086 # the environment is words without blanks
    start_player env $environment "$tunora" "$file"
    wait_for 30 xdotool search --all --onlyvisible --pid "$pid" --name '^Warning$' || fail "no Warning box for $what"
    box=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Warning$' | head -1)
    # OK has the focus: Tab reaches "Show Details...", whose detail text the
    # box selects and copies while it is shown.
    timeout 10 xdotool windowfocus --sync "$box" key Tab space ctrl+a ctrl+c
    wait_for 10 copied_other_than "" || fail "no detail could be copied from the box for $what"
    detail=$(copied)
    expected="Cannot open \"$file\": $cause"
    [ "${detail#"$expected"}" != "$detail" ] || fail "the box's detail for $what is \"$detail\""
    grep -Fxq "tunora.media: $detail" "$tmp/player.log" || fail "stderr does not hold the box's detail \"$detail\""
    # The message itself: a click on its text (selectable with the mouse),
    # select all, copy; Enter then answers OK.
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove --window "$box" $((WIDTH / 2)) 20 click 1 key ctrl+a ctrl+c
    wait_for 10 copied_other_than "$detail" || fail "the box's text could not be copied for $what"
    [ "$(copied)" = "$sentence" ] || fail "the box for $what says \"$(copied)\""
    xdotool key Return
    wait_exit 15
    [ "$status" -eq 0 ] || fail "the player ended with status $status after the warning for $what"
  done
  [ ! -e "$ini" ] || fail "a failed open wrote TUNORA.INI"
  ;;

frozen-start)
  make_tone
  kill -STOP "$sound_server"
  start_player "$tunora" "$tone"
  wait_for 20 xdotool search --all --onlyvisible --pid "$pid" --name '^Warning$' ||
    fail "no Warning box while the sound server is frozen"
  grep -q "the sound server does not answer" "$tmp/player.log" || fail "stderr does not name the silent server"
  box=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Warning$' | head -1)
  timeout 10 xdotool windowfocus --sync "$box" key Return
  wait_exit 15
  [ "$status" -eq 0 ] || fail "the player ended with status $status after the warning"
  ;;

frozen-exit)
  make_tone
  printf '[Other]\r\nLoopFiles=1\r\n' >"$ini"
  start_player "$tunora" "$tone"
  wait_for 30 bar_window || fail "no bar appeared"
  wait_for 20 private_sink_running || fail "the tone does not play to the private sink"
  kill -STOP "$sound_server"
  click_exit
  wait_exit 10
  [ "$status" -eq 0 ] || fail "Exit ended with status $status"
  grep -q "^LoopFiles=1" "$ini" || fail "Exit did not write the settings: $(cat -A "$ini")"
  grep -q "did not close in time" "$tmp/player.log" || fail "the player waited for the frozen server"
  ;;

riff-sizes)
  printf '[Other]\r\nAutoExit=1\r\n' >"$ini"
  # Written to a pipe: the RIFF size is 0xFFFFFFFF.
  ffmpeg -v error -f lavfi -i sine=f=660:d=2 -f wav - >"$tmp/media/piped.wav"
  # Four seconds, cut to their first half: the size claims twice the bytes.
  sox -n -r 44100 -b 16 -c 1 "$tmp/media/whole.wav" synth 4 sine 660 gain -6
  ffmpeg -v error -f lavfi -i color=c=0x2080E0:s=160x120:r=25:d=4 -f lavfi -i sine=f=660:d=4 \
    -c:v mjpeg -c:a pcm_s16le -shortest "$tmp/media/whole.avi"
  for kind in wav avi; do
    head -c $(($(stat -c %s "$tmp/media/whole.$kind") / 2)) "$tmp/media/whole.$kind" >"$tmp/media/cut.$kind"
  done
  ended_or_refused() { ! kill -0 "$pid" 2>/dev/null || window Warning; }
  for name in piped.wav cut.wav cut.avi; do
    start_recording
    start_player "$tunora" "$tmp/media/$name"
    wait_for 30 ended_or_refused || fail "$name did not end by itself"
    ! window Warning >/dev/null || fail "$name was refused: $(grep tunora.media "$tmp/player.log")"
    wait_exit 5
    stop_recording
    [ "$status" -eq 0 ] || fail "the automatic exit after $name ended with status $status"
    sound_check --tone 660 --seconds 1.4 2.6 || fail "$name did not play what its bytes hold"
  done
  ;;

end-signals)
  make_tone
  bar_at() { eval "$(xdotool getwindowgeometry --shell "$(bar_window)")" && [ "$X,$Y" = "$1,$2" ]; }
  for signal in TERM INT HUP; do
    printf '[Other]\r\nLoopFiles=1\r\n' >"$ini"
    # A background job starts with INT ignored, which the player keeps
    # ignored (as it keeps nohup's HUP): the default, as from a terminal.
    start_player env --default-signal=INT "$tunora" "$tone"
    wait_for 30 bar_window || fail "no bar appeared"
    xdotool windowmove "$(bar_window)" 333 444
    wait_for 10 bar_at 333 444 || fail "the bar did not move to 333,444"
    kill -"$signal" "$pid"
    wait_exit 15
    [ "$status" -eq 0 ] || fail "SIG$signal ended the player with status $status"
    [ "$(tr -d '\r' <"$ini" | grep -E '^[XY]=' | tr '\n' ' ')" = "X=333 Y=444 " ] ||
      fail "after SIG$signal TUNORA.INI holds: $(tr -d '\r' <"$ini" 2>&1)"
  done
  ;;

ini-link)
  make_tone
  for folder in missing made; do
    rm -rf "$XDG_CONFIG_HOME"
    mkdir -p "$XDG_CONFIG_HOME"
    [ "$folder" = made ] && mkdir "$XDG_CONFIG_HOME/dotfiles"
    ln -s dotfiles/TUNORA.INI "$ini"
    start_player "$tunora" "$tone"
    wait_for 30 bar_window || fail "no bar appeared"
    click_exit
    wait_exit 15
    [ "$status" -eq 0 ] || fail "Exit ended with status $status"
    [ -L "$ini" ] || fail "Exit replaced the link (dotfiles folder $folder) by a $(stat -c %F "$ini")"
    [ "$(readlink "$ini")" = dotfiles/TUNORA.INI ] || fail "the link now points to $(readlink "$ini")"
    [ -f "$XDG_CONFIG_HOME/dotfiles/TUNORA.INI" ] && grep -q '^X=20'$'\r' "$XDG_CONFIG_HOME/dotfiles/TUNORA.INI" ||
      fail "no settings where the link points (dotfiles folder $folder): $(ls -la "$XDG_CONFIG_HOME"/*)"
  done
  ;;

stale-temp)
  make_tone
  temp=$XDG_CONFIG_HOME/.TUNORA.INI.tmp
  keys() { tr -d '\r' <"$ini" | grep -v '^[[:space:]]*$' | tr '\n' ' '; }
  for mode in 644 444; do
    rm -f "$ini"
    printf '[Position]\r\nX=300\r\nY=200\r\n[Other]\r\nLoopFiles=1\r\n' >"$ini"
    chmod "$mode" "$ini"
    cp -p "$ini" "$tmp/ini.before"
    # What a writer killed in the middle of its write leaves.
    printf '[Position]\r\nX=3' >"$temp"
    start_player "$tunora" "$tone"
    wait_for 30 bar_window || fail "no bar appeared"
    click_exit
    if [ "$mode" = 444 ]; then
      # The refused write: the general error report, captioned with the title.
      wait_for 15 window "my song.wav - Tunora" || fail "no error box for the read-only TUNORA.INI"
      timeout 10 xdotool windowfocus --sync "$(window "my song.wav - Tunora")" key Return
    fi
    wait_exit 15
    [ "$status" -eq 0 ] || fail "Exit (TUNORA.INI mode $mode) ended with status $status"
    [ ! -e "$temp" ] || fail "the killed writer's $(basename "$temp") is still there (TUNORA.INI mode $mode)"
    if [ "$mode" = 444 ]; then
      cmp -s "$ini" "$tmp/ini.before" || fail "the refused write changed TUNORA.INI: $(keys)"
    else
      [ "$(keys)" = "[Position] X=300 Y=200 [Other] LoopFiles=1 DefPath=$tmp/media/my music AutoExit=0 ShowSlider=0 MoveMode=0 [External] Mixer=none " ] ||
        fail "TUNORA.INI after Exit: $(keys)"
    fi
  done
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "player e2e $case_name: passed"
