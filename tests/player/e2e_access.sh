#!/usr/bin/env bash
# The player for every user, end to end: the real player on a display of
# its own (Xvfb and openbox), a sound server of its own and, where
# asked, a private session bus. One case per run:
#   atspi        a screen reader's view (AT-SPI) of the bar, the video
#                window, the About window, the Settings dialog and the Open
#                dialog: each window's role (a window, or a dialog), every
#                button and the slider with its name and role, the text
#                fields named by their labels
#   atspi-hours  the slider of a 3-hour file as a screen reader reads it:
#                its value in seconds, its description in h:mm:ss
#   keys         Space, the media keys, Right, Ctrl+O and Ctrl+Q on the bar
#                act as their buttons and menu item
#   keys-about   while About shows, none of those keys does anything
#   focus        the focus ring on the bare bar: Stop focused, then Replay
#                (Tab): each one's edge changes by at least 3:1
#   hidpi        the bar at 1x and at a pixel ratio of 2: glyphs drawn for
#                the ratio, no grey halo on their edges
#   hidpi-1.5    at a scale of 1.5, Stop's square on the bar and in About's
#                picture of the bar has no grey pixel on its edges
#   sound-only   an MP3 and a "song.Wav" play on the bar alone: sound on
#                the null sink, no video window mapped
#   volume       playerctl volume 0.5 sets the sound server's stream volume
#   title        a title tag reaches xesam:title, an artist tag xesam:artist
#   open-not-utf8 the start-up Open dialog offers a file whose name is not
#                UTF-8 (Latin-1 bytes), in a folder so named where it starts:
#                chosen by its completion, it plays
# Usage: e2e_access.sh CASE TUNORA SHOT PYTHON
set -euo pipefail
case_name=$1 tunora=$2 shot=$3 python=$4
here=$(cd "$(dirname "$0")" && pwd)
E2E_NAME=access-e2e
. "$here/../support/e2e.sh"
private_sound_server
needs_tools Xvfb openbox xdotool xprop xwininfo playerctl pactl parec dbus-daemon ffmpeg sox
private_home
start_window_manager

settings() { printf '%s\r\n' "$@" >"$ini"; }
expect_status() { wait_for 5 status_is "$1" || fail "$2: the player is $(playerctl -p tunora status 2>&1), not $1"; }
# A tone of $2 seconds at $3 Hz into $1, -6 dBFS.
tone() { sox -n -r 44100 -b 16 -c 1 "$1" synth "$2" sine "$3" fade 0.01 "$2" 0.01 gain -6; }
heard() { # SECONDS [sound_check options]
  local seconds=$1
  shift
  start_recording
  sleep "$seconds"
  stop_recording
  "$python" "$here/sound_check.py" "$tmp/sound.raw" "$@" >/dev/null
}
start_on() {
  start_player "$tunora" "$1"
  wait_for 30 bar || fail "no bar appeared"
}
# The pointer stands at $1 $2 and the X server knows it.
pointer_at() {
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  [ "$X $Y" = "$1 $2" ]
}
# The pointer off the bar, so that no button shows its hover.
pointer_away() {
  xdotool mousemove 600 600
  wait_for 5 pointer_at 600 600 || fail "the pointer did not move"
}
# Reads window $1 into $2 once two reads in a row agree: it has finished
# painting.
settled_shot() {
  "$shot" "$1" "$2" || return 1
  for _ in $(seq 50); do
    "$shot" "$1" "$tmp/next.ppm" || return 1
    cmp -s "$2" "$tmp/next.ppm" && return 0
    mv "$tmp/next.ppm" "$2"
  done
  return 1
}
shot_differs() { "$shot" "$1" "$tmp/now.ppm" && ! cmp -s "$2" "$tmp/now.ppm"; }
sink_running() { pactl list sinks short | grep -q "$TUNORA_SINK.*RUNNING"; }
# A screen reader's bus (AT-SPI) of the case's own, which the player joins.
screen_reader_bus() {
  private_bus
  accessibility_bus
}
# The player's windows as a screen reader reads them, into $tmp/read.txt.
read_windows() { "$python" "$here/atspi_read.py" tunora >"$tmp/read.txt" 2>&1 || fail "$(cat "$tmp/read.txt")"; }
# Window $1 holds the lines given, as read_windows read them.
expect_read() { # WINDOW LINE...
  local w=$1 line
  shift
  for line in "$@"; do
    awk -v w="window $w" '/^window /{on = ($0 == w)} on' "$tmp/read.txt" | grep -qxF "  $line" ||
      fail "in \"$w\" a screen reader does not find \"$line\"; it reads:
$(cat "$tmp/read.txt")"
  done
}
# Waits until the bar's buttons have their names over AT-SPI.
bar_read() {
  wait_for 20 bash -c "'$python' '$here/atspi_read.py' tunora 1 | grep -q 'push button|Play|'" ||
    fail "the bar's buttons have no names over AT-SPI: $("$python" "$here/atspi_read.py" tunora 1 2>&1)"
}

case $case_name in
atspi)
  screen_reader_bus
  # The video window's place given too: a settings file without it would
  # give the window no size.
  settings '[Other]' 'ShowSlider=1' '[VidWin]' 'X=300' 'Y=200' 'width=320' 'height=280' 'Maximized=0'
  clip=$tmp/media/clip.avi
  ffmpeg -v error -f lavfi -i color=c=0x2060c0:size=160x120:rate=25:duration=20 -f lavfi \
    -i sine=frequency=440:duration=20 -c:v mjpeg -c:a pcm_s16le "$clip"
  start_on "$clip"
  wait_for 30 window "Video Window - $clip" || fail "no video window"
  bar_read
  read_windows
  expect_read 'Tunora 1.25' 'frame|Tunora 1.25|' 'push button|Play|Play' 'push button|Stop|Stop' 'push button|Replay|Replay' \
    'push button|Mode|Mode' 'push button|Minimize|Minimize' 'push button|Exit|Exit'
  grep -qE '^  slider\|Position\|[0-9]+:[0-5][0-9] of 0:20\|[0-9]+ of 20$' "$tmp/read.txt" ||
    fail "no slider named Position that says the time: $(grep slider "$tmp/read.txt")"
  expect_read "Video Window - $clip" "frame|Video Window - $clip|" 'push button|Rewind|Rewind' 'push button|Original Size|Original Size' \
    'push button|Fast Forward|Fast Forward'
  menu Up Return
  wait_for 10 window 'About Tunora' || fail "no About window"
  read_windows
  expect_read 'About Tunora' 'dialog|About Tunora|' 'push button|OK|' 'push button|Go to the Brevis info page!|Go to the Brevis info page!' \
    'text|For new versions and information, visit|'
  activate "$(window 'About Tunora')"
  xdotool key space  # OK holds the focus
  wait_for 10 gone 'About Tunora' || fail "the About window stayed"
  menu Down Down Down Return
  wait_for 10 window 'Tunora Settings' || fail "no Settings dialog"
  read_windows
  expect_read 'Tunora Settings' 'dialog|Tunora Settings|' 'push button|OK|' 'push button|Cancel|' 'push button|Choose Mixer|Choose Mixer ' \
    'text|Mixer application:|'
  activate "$(window 'Tunora Settings')"
  xdotool key Escape
  wait_for 10 gone 'Tunora Settings' || fail "the Settings dialog stayed"
  menu Down Return
  wait_for 10 window Open || fail "no Open dialog"
  read_windows
  expect_read Open 'dialog|Open|' 'text|Look in:|' 'push button|Up One Level|Up One Level' 'text|File name:|' \
    'push button|Open|' 'push button|Cancel|'
  activate "$(window Open)"
  xdotool key Escape
  wait_for 10 gone Open || fail "the Open dialog stayed"
  ;;

atspi-hours)
  screen_reader_bus
  settings '[Other]' 'ShowSlider=1'
  # Three hours of silence (what is read is the slider, not the sound), at a
  # rate that keeps the file small (43 MB) and quick to make.
  book=$tmp/media/book.wav
  sox -n -r 4000 -b 8 -c 1 "$book" trim 0 10800
  start_on "$book"
  bar_read
  slider_says() {
    read_windows
    grep -qE "^  slider\|Position\|$1 of 3:00:00\|$2 of 10800\$" "$tmp/read.txt"
  }
  # The first seconds as m:ss, the value in whole seconds, the length as h:mm:ss.
  wait_for 20 slider_says '0:0[1-9]' '[1-9]' ||
    fail "the slider does not read as seconds of 3:00:00: $(grep slider "$tmp/read.txt")"
  # From an hour up, h:mm:ss.
  playerctl -p tunora position 5400 || fail "the media controls cannot seek"
  wait_for 10 slider_says '1:30:0[0-9]' '540[0-9]' ||
    fail "at 1:30:00 the slider does not read as h:mm:ss: $(grep slider "$tmp/read.txt")"
  ;;

keys)
  private_bus
  settings '[Other]' 'ShowSlider=1'
  song=$tmp/media/song.wav
  tone "$song" 30 660
  start_on "$song"
  expect_status Playing "at start"
  b=$(bar)
  activate "$b"
  # Row by row: the key, then what its button would have done.
  for row in "space Paused" "space Playing" "XF86AudioPause Paused" "XF86AudioPlay Playing" \
    "XF86AudioStop Paused" "XF86AudioPlay Playing"; do
    set -- $row
    xdotool key "$1"
    expect_status "$2" "after $1"
  done
  # Right: the slider's step (a twentieth of 30 s) forward.
  at=$(playerctl -p tunora position)
  moved_on() { "$python" -c "import sys; sys.exit(not float(sys.argv[1]) - $at >= 1.3)" "$(playerctl -p tunora position)"; }
  xdotool key Right
  wait_for 5 moved_on || fail "Right did not step the slider: $at, then $(playerctl -p tunora position)"
  expect_status Playing "after Right"
  activate "$b"
  xdotool key ctrl+o
  wait_for 10 window Open || fail "Ctrl+O showed no Open dialog"
  activate "$(window Open)"
  xdotool key Escape
  wait_for 10 gone Open || fail "the Open dialog stayed"
  activate "$b"
  xdotool key ctrl+q
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Ctrl+Q ended with status $status"
  grep -q '^ShowSlider=1' "$ini" || fail "Ctrl+Q did not write the settings as Exit does: $(cat "$ini")"
  ;;

keys-about)
  private_bus
  settings '[Other]' 'ShowSlider=1'
  song=$tmp/media/song.wav
  tone "$song" 30 660
  start_on "$song"
  expect_status Playing "at start"
  b=$(bar)
  menu Up Return
  wait_for 10 window 'About Tunora' || fail "no About window"
  at=$(playerctl -p tunora position) since=$(date +%s.%N)
  for key in space XF86AudioPause XF86AudioStop Right ctrl+o ctrl+q; do
    xdotool windowactivate "$b" 2>/dev/null || true
    xdotool windowfocus "$b" 2>/dev/null || true
    sleep 0.3
    xdotool key "$key"
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "$key ended the player while About showed"
    status_is Playing || fail "$key changed playback while About showed"
    ! window Open || fail "$key showed the Open dialog while About showed"
  done
  # Played on as time passed, without the slider's step (1.5 s) on top.
  now=$(playerctl -p tunora position) until=$(date +%s.%N)
  "$python" -c "import sys; sys.exit(not abs(($now - $at) - ($until - $since)) < 1)" ||
    fail "the position moved from $at to $now in $("$python" -c "print($until - $since)") s while About showed"
  activate "$(window 'About Tunora')"
  xdotool key space  # OK holds the focus
  wait_for 10 gone 'About Tunora' || fail "the About window stayed"
  activate "$b"
  xdotool key space
  expect_status Paused "Space after OK"
  ;;

focus)
  song=$tmp/media/song.wav
  tone "$song" 30 660
  start_on "$song"
  b=$(bar)
  activate "$b"
  wait_for 20 sink_running || fail "the file does not play"
  pointer_away
  settled_shot "$b" "$tmp/stop.ppm" || fail "cannot read the bar"
  xdotool key Tab
  wait_for 10 shot_differs "$b" "$tmp/stop.ppm" || fail "Tab did not move the focus ring"
  settled_shot "$b" "$tmp/replay.ppm" || fail "cannot read the bar"
  "$python" "$here/focus_check.py" "$tmp/stop.ppm" "$tmp/replay.ppm" 1 2 || fail "the focus ring is too faint"
  ;;

hidpi)
  song=$tmp/media/song.wav
  tone "$song" 30 660
  for scale in 1 2; do
    QT_SCALE_FACTOR=$scale start_on "$song"
    b=$(bar)
    wait_for 20 sink_running || fail "the file does not play at ${scale}x"
    pointer_away
    settled_shot "$b" "$tmp/bar$scale.ppm" || fail "cannot read the bar at ${scale}x"
    stop_player
    wait_for 10 eval '! sink_running' || fail "the sink still plays after the player ended"
  done
  # Playing: Stop (the focused one), Replay, Minimize and Exit show their ink.
  "$python" "$here/glyph_check.py" "$tmp/bar1.ppm" "$tmp/bar2.ppm" 1 2:slanted 4 5:slanted ||
    fail "the glyphs at 2x are not drawn for the ratio"
  ;;

hidpi-1.5)
  song=$tmp/media/song.wav
  tone "$song" 30 660
  QT_SCALE_FACTOR=1.5 start_on "$song"
  b=$(bar)
  wait_for 20 sink_running || fail "the file does not play"
  pointer_away
  settled_shot "$b" "$tmp/bar.ppm" || fail "cannot read the bar"
  "$python" "$here/glyph_check.py" --stop "$tmp/bar.ppm" || fail "Stop's glyph on the bar is soft at 1.5"
  menu Up Return
  wait_for 10 window 'About Tunora' || fail "no About window"
  settled_shot "$(window 'About Tunora')" "$tmp/about.ppm" || fail "cannot read the About window"
  "$python" "$here/glyph_check.py" --stop "$tmp/about.ppm" || fail "About's picture of the bar is soft at 1.5"
  ;;

sound-only)
  for name in song.mp3 song.Wav; do
    file=$tmp/media/$name
    ffmpeg -v error -f lavfi -i sine=frequency=660:duration=6:sample_rate=44100 -af volume=0.5 \
      $([ "$name" = song.Wav ] && echo "-f wav") "$file"
    start_on "$file"
    heard 2 --tone 660 || fail "$name is not heard"
    xdotool search --all --onlyvisible --pid "$pid" --name '^Video Window' >/dev/null 2>&1 &&
      fail "$name mapped the video window"
    for w in $(xdotool search --all --pid "$pid" --name '^Video Window' 2>/dev/null); do
      xwininfo -id "$w" | grep -q 'Map State: IsViewable' && fail "$name: video window $w is mapped"
    done
    stop_player
    wait_for 10 eval '! sink_running' || fail "the sink still plays after the player ended"
  done
  ;;

open-not-utf8)
  folder=$tmp/media/$(printf 'M\xfcsik')
  mkdir -p "$folder"
  song=$folder/$(printf 'caf\xe9.wav')
  tone "$song" 30 660
  settings '[Other]' "DefPath=$folder"
  start_player "$tunora"
  wait_for 30 window Open || fail "no Open dialog at start"
  activate "$(window Open)"
  # The name's first letter, then the completion the dialog offers for it,
  # once its list shows.
  before=$(visible_windows)
  xdotool type c
  wait_for 10 windows_changed || fail "the dialog offered no completion for c"
  xdotool key Down Return
  wait_for 10 eval '! windows_changed' || fail "the completion list stayed"
  xdotool key Return
  wait_for 20 sink_running || fail "the file whose name is not UTF-8 was not offered: $(visible_windows)"
  wait_for 10 bar || fail "no bar after the Open dialog"
  ;;

volume)
  private_bus
  song=$tmp/media/song.wav
  tone "$song" 30 660
  start_on "$song"
  expect_status Playing "at start"
  wait_for 10 volume_is 100% || fail "no sink input of the player at 100%: $(pactl list sink-inputs)"
  playerctl -p tunora volume 0.5 || fail "the volume cannot be set"
  wait_for 5 volume_is 50% || fail "after playerctl volume 0.5 the stream is at $(sink_input_volume)"
  [ "$(playerctl -p tunora volume)" = 0.500000 ] || fail "the player reports volume $(playerctl -p tunora volume)"
  ;;

title)
  private_bus
  song=$tmp/media/tagged.mp3
  ffmpeg -v error -f lavfi -i sine=frequency=660:duration=10 -metadata title="Morning Tune" \
    -metadata artist="The Testers" "$song"
  start_on "$song"
  expect_status Playing "at start"
  [ "$(playerctl -p tunora metadata xesam:title)" = "Morning Tune" ] ||
    fail "xesam:title is $(playerctl -p tunora metadata xesam:title)"
  [ "$(playerctl -p tunora metadata xesam:artist)" = "The Testers" ] ||
    fail "xesam:artist is $(playerctl -p tunora metadata xesam:artist)"
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
[ -z "$pid" ] || stop_player
log_clean "the player"
