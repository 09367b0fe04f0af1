#!/usr/bin/env bash
# Tunora as an installed desktop program, end to end, with everything in a
# temporary folder. One case per run:
#   install   cmake --install into a temporary prefix installs exactly the
#             listed files; the desktop entry, the metainfo and the man page
#             pass their validators (the metainfo with the MIT licence and a
#             dated release); every MIME type of the entry is one the
#             system's MIME database knows; each PNG icon has its size
#   open-with with the installed entry in a temporary XDG_DATA_HOME,
#             xdg-mime names it the default for WAV files, and gio launch of
#             the entry with a WAV file plays that file (on the null sink)
#   mpris     on a private session bus, playerctl sees the player, reads its
#             metadata, pauses (silence), seeks, stops and plays again (the
#             tone), follows its state changes; Quit writes TUNORA.INI as Exit
#   mpris-url   started on a relative name (media/song.wav), xesam:url is
#             the file's absolute address
#   mpris-end   once a file has played to its end, the media controls say
#             Paused at the place the bar's slider shows (read over AT-SPI)
#   mpris-open  OpenUri with a file address opens and plays that file as
#             Open... does: the bar names it, the sink hears it
#   drop      a real drag of text/uri-list from another program onto the bar
#             and onto the video window: the first local file plays and
#             DefPath becomes its folder; a drag without a local file is
#             refused; file://localhost and file://<this host> are local,
#             file://example.org is not; a vanished file is passed over
#   formats   every MIME type the entry claims has a sample here (made with
#             ffmpeg, or a few MIDI bytes), and the player plays each sample
#             once and ends by itself (AutoExit), as after any file it plays
#   package   scripts/package builds a .deb that lintian passes without error
#             or warning, whose maintainer is the project, whose copyright
#             file carries LICENSE, and that installs the same files and
#             depends on the run-time plug-ins and the soundfont
# Usage: e2e_desktop.sh CASE SOURCE_DIR BUILD_DIR PYTHON DRAG_SOURCE
set -euo pipefail
case_name=$1 source_dir=$2 build_dir=$3 python=$4 drag_source=$5
app_id=io.github.tunora.Tunora
player_tests=$source_dir/tests/player

# A display and a sound server of the case's own.
needs_services() {
  private_sound_server
  private_display
}

E2E_NAME=desktop-e2e
. "$player_tests/../support/e2e.sh"
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data HOME=$tmp/home
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME" "$tmp/media"
ini=$XDG_CONFIG_HOME/TUNORA.INI
bus_pid= follower= dragger= dragger_start=
sound_check() { "$python" "$player_tests/sound_check.py" "$tmp/sound.raw" "$@"; }
# Records for $1 seconds and judges the recording with the other arguments.
heard() {
  local seconds=$1
  shift
  start_recording
  sleep "$seconds"
  stop_recording
  sound_check "$@"
}
tone() { sox -n -r 44100 -b 16 -c 1 "$1" synth "$2" sine "$3" fade 0.01 "$2" 0.01 gain -6; }
installed() { cmake --install "$build_dir" --prefix "$1" >/dev/null; }
# The player's visible window whose name matches $1.
window_named() { xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -1; }
ini_key() { tr -d '\r' <"$ini" | sed -n "s/^$1=//p"; }
# The name the bar gives the task bar: the loaded file's.
bar_title() { xprop -id "$(bar_window)" _NET_WM_ICON_NAME | sed -n 's/^[^=]*= "\(.*\)"$/\1/p'; }
bar_shows() { [ "$(bar_title)" = "$1" ]; }

expected_files() {
  printf '%s\n' bin/tunora "share/applications/$app_id.desktop" share/doc/tunora/desctuno.txt \
    "share/icons/hicolor/scalable/apps/$app_id.svg" "share/metainfo/$app_id.metainfo.xml" share/man/man1/tunora.1
  for n in 16 22 24 32 48 64 128 256; do echo "share/icons/hicolor/${n}x$n/apps/$app_id.png"; done
}

case $case_name in
install)
  installed "$tmp/prefix"
  listed=$(cd "$tmp/prefix" && find . ! -type d | sed 's|^\./||' | sort)
  [ "$listed" = "$(expected_files | sort)" ] || fail "installed:
$listed
expected:
$(expected_files | sort)"
  entry=$tmp/prefix/share/applications/$app_id.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
  metainfo=$tmp/prefix/share/metainfo/$app_id.metainfo.xml
  appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 || fail "appstreamcli rejects the metainfo: $(cat "$tmp/appstream.log")"
  ! grep -E '^[EWI]: ' "$tmp/appstream.log" >&2 || fail "appstreamcli finds faults in the metainfo"
  grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo names no MIT licence"
  grep -Eq '<release version="1\.25" date="[0-9]{4}-[0-9]{2}-[0-9]{2}"' "$metainfo" || fail "the metainfo has no dated 1.25 release"
  LC_ALL=C.UTF-8 groff -man -ww -z "$tmp/prefix/share/man/man1/tunora.1" 2>"$tmp/groff.log"
  [ ! -s "$tmp/groff.log" ] || fail "the man page has faults: $(cat "$tmp/groff.log")"
  grep -qx "Exec=tunora %f" "$entry" || fail "the entry does not start tunora with one file"
  # Each type is known to the MIME database, as its own name or an alias.
  for type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
    [ -f "/usr/share/mime/$type.xml" ] || grep -q "^$type " /usr/share/mime/aliases ||
      fail "the MIME database knows no type $type"
  done
  for n in 16 22 24 32 48 64 128 256; do
    size=$("$python" -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' \
      "$tmp/prefix/share/icons/hicolor/${n}x$n/apps/$app_id.png")
    [ "$size" = "${n}x$n" ] || fail "the ${n}x$n icon is $size"
  done
  ;;

open-with)
  needs_services
  installed "$tmp/prefix"
  export PATH=$tmp/prefix/bin:$PATH XDG_DATA_DIRS=$tmp/prefix/share:/usr/share
  mkdir -p "$XDG_DATA_HOME/applications"
  cp "$tmp/prefix/share/applications/$app_id.desktop" "$XDG_DATA_HOME/applications/"
  update-desktop-database "$XDG_DATA_HOME/applications"
  xdg-mime default "$app_id.desktop" audio/x-wav
  default=$(xdg-mime query default audio/x-wav)
  [ "$default" = "$app_id.desktop" ] || fail "the default for audio/x-wav is \"$default\""
  tone "$tmp/media/song.wav" 2 660
  printf '[Other]\r\nAutoExit=1\r\n' >"$ini"
  start_recording
  start_player gio launch "$XDG_DATA_HOME/applications/$app_id.desktop" "$tmp/media/song.wav"
  wait_exit 15
  [ "$status" -eq 0 ] || fail "gio launch ended with status $status"
  # The player runs on by itself; its auto-exit ends it after the tone.
  launched="^tunora $tmp/media/song.wav\$"
  wait_for 15 pgrep -f "$launched" || fail "gio launch started no \"tunora $tmp/media/song.wav\""
  wait_for 30 bash -c "! pgrep -f '$launched'" || fail "the launched player did not end"
  stop_recording
  sound_check --tone 660 --seconds 1.6 2.6 || fail "the launched entry did not play the file once"
  ;;

mpris)
  needs_services
  bus_conf=/usr/share/dbus-1/session.conf
  { read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --config-file="$bus_conf" --fork --print-address=1 --print-pid=1)
  track "$bus_pid"
  export DBUS_SESSION_BUS_ADDRESS
  mkdir -p "$tmp/media/my music"
  song="$tmp/media/my music/my song.wav"
  tone "$song" 8 660
  start_player "$build_dir/player/tunora" "$song"
  wait_for 30 bash -c '[ "$(playerctl -p tunora status)" = Playing ]' || fail "playerctl sees no playing tunora: $(playerctl -l 2>&1)"
  playerctl -p tunora --follow status >"$tmp/follow.log" 2>&1 &
  follower=$!
  track "$follower"
  [ "$(playerctl -p tunora metadata xesam:title)" = "my song.wav" ] || fail "title: $(playerctl -p tunora metadata)"
  [ "$(playerctl -p tunora metadata xesam:url)" = "file://${tmp// /%20}/media/my%20music/my%20song.wav" ] ||
    fail "url: $(playerctl -p tunora metadata xesam:url)"
  [ "$(playerctl -p tunora metadata mpris:length)" = 8000000 ] || fail "length: $(playerctl -p tunora metadata mpris:length)"
  [ "$(playerctl -p tunora metadata mpris:trackid | tr -d "'" | cut -d/ -f1-6)" = /io/github/tunora/Tunora/track ] ||
    fail "track id: $(playerctl -p tunora metadata mpris:trackid)"
  playerctl -p tunora play-pause
  wait_for 5 grep -qx Paused "$tmp/follow.log" || fail "no PropertiesChanged to Paused: $(cat "$tmp/follow.log")"
  [ "$(playerctl -p tunora status)" = Paused ] || fail "play-pause did not pause"
  ! heard 0.6 || fail "the tone goes on while paused"
  playerctl -p tunora position 1
  # The last status the controls announced: read anew at each poll.
  last_announced() { [ "$(tail -1 "$tmp/follow.log")" = "$1" ]; }
  wait_for 5 last_announced Playing || fail "the seek did not play on: $(cat "$tmp/follow.log")"
  at=$(playerctl -p tunora position)
  "$python" -c "import sys; sys.exit(not 1.0 <= float(sys.argv[1]) < 2.5)" "$at" || fail "position after the seek: $at"
  playerctl -p tunora stop
  wait_for 5 bash -c '[ "$(playerctl -p tunora status)" = Paused ]' || fail "stop did not halt"
  ! heard 0.6 || fail "the tone goes on after stop"
  playerctl -p tunora play
  wait_for 5 bash -c '[ "$(playerctl -p tunora status)" = Playing ]' || fail "play did not play"
  heard 1 --tone 660 || fail "play after stop is not heard"
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tunora /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit was refused"
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Quit ended with status $status"
  expected=$(printf '%s\n' '[Position]' X=20 Y=1 '[External]' Mixer=none '[Other]' "DefPath=$tmp/media/my music" \
    AutoExit=0 ShowSlider=0 MoveMode=0 LoopFiles=0)
  written=$(tr -d '\r' <"$ini" | grep -v '^[[:space:]]*$')
  [ "$written" = "$expected" ] || fail "TUNORA.INI after Quit:
$written"
  ;;

mpris-url)
  needs_services
  private_bus
  tone "$tmp/media/song.wav" 30 660
  cd "$tmp"
  start_player "$build_dir/player/tunora" media/song.wav
  wait_for 30 status_is Playing || fail "playerctl sees no playing tunora: $(playerctl -l 2>&1)"
  url=$(playerctl -p tunora metadata xesam:url)
  [ "$url" = "file://$tmp/media/song.wav" ] || fail "for media/song.wav in $tmp xesam:url is $url"
  ;;

mpris-end)
  needs_services
  private_bus
  accessibility_bus
  printf '[Other]\r\nShowSlider=1\r\n' >"$ini"
  tone "$tmp/media/song.wav" 2 660
  start_player "$build_dir/player/tunora" "$tmp/media/song.wav"
  wait_for 30 status_is Playing || fail "playerctl sees no playing tunora: $(playerctl -l 2>&1)"
  wait_for 10 status_is Paused || fail "the media controls do not say Paused after the end"
  # A screen reader reads the slider in whole seconds.
  shown=$("$python" "$player_tests/atspi_read.py" tunora 20 --slider-value) || fail "the slider cannot be read: $shown"
  at=$(playerctl -p tunora position)
  [ "${at%%.*}" = "$shown" ] || fail "after the end the media controls say $at s, the bar's slider stands at $shown s"
  ;;

mpris-open)
  needs_services
  private_bus
  sox -n -r 44100 -b 16 -c 1 "$tmp/media/quiet.wav" trim 0 60
  tone "$tmp/media/song.wav" 2 440
  start_player "$build_dir/player/tunora" "$tmp/media/quiet.wav"
  wait_for 30 status_is Playing || fail "playerctl sees no playing tunora: $(playerctl -l 2>&1)"
  start_recording
  playerctl -p tunora open "file://$tmp/media/song.wav"
  wait_for 10 bar_shows "song.wav - Tunora" || fail "OpenUri did not open song.wav: the bar shows \"$(bar_title)\""
  wait_for 10 sound_check --tone 440 || fail "the file OpenUri opened is not heard"
  stop_recording
  ;;

drop)
  needs_services
  # A silent first file, so that the dropped tone stands alone in the recording.
  sox -n -r 44100 -b 16 -c 1 "$tmp/media/quiet.wav" trim 0 60
  mkdir -p "$tmp/media/dropped here"
  tone "$tmp/media/dropped here/first.wav" 2 660
  tone "$tmp/media/dropped here/second.wav" 2 440
  clip=$tmp/media/clip.avi
  ffmpeg -v error -f lavfi -i color=c=0x2060E0:s=320x240:r=25:d=30 -c:v mjpeg -q:v 2 -pix_fmt yuvj420p "$clip"
  start_player "$build_dir/player/tunora" "$tmp/media/quiet.wav"
  wait_for 30 bar_window || fail "no bar appeared"
  bar=$(bar_window)
  # Drags from a source window onto the middle of window $1 the addresses
  # that follow; sets $said to what the source reported. The source runs on
  # (the target reads the data from it) until the next drag or the end.
  drag_onto() {
    local target=$1 WINDOW X Y WIDTH HEIGHT SCREEN
    shift
    [ -n "$dragger" ] && { signal_ours TERM "$dragger" "$dragger_start" || true; }
    "$drag_source" "$@" >"$tmp/drag.log" 2>&1 &
    dragger=$!
    dragger_start=$(started_at "$dragger") || dragger_start=
    track "$dragger"
    wait_for 15 xdotool search --onlyvisible --pid "$dragger" --name '^drag source$' || fail "no drag source"
    local source
    source=$(xdotool search --onlyvisible --pid "$dragger" --name '^drag source$' | head -1)
    xdotool mousemove --window "$source" 40 40 mousedown 1
    wait_for 10 grep -qx dragging "$tmp/drag.log" || fail "the drag did not begin"
    eval "$(xdotool getwindowgeometry --shell "$target")"
    xdotool mousemove $((X + WIDTH / 2 - 5)) $((Y + HEIGHT / 2))
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    # Taken or not, the target answers while the pointer moves over it.
    wait_for 3 grep -qx accepted "$tmp/drag.log" || true
    xdotool mouseup 1
    wait_for 10 grep -qx 'dropped\|refused' "$tmp/drag.log" || fail "the drag did not end"
    said=$(cat "$tmp/drag.log")
  }
  url() { "$python" -c 'import pathlib,sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$1"; }
  # Not a local file, a folder, then two files: the first file plays.
  start_recording
  drag_onto "$bar" https://example.org/x.wav "$(url "$tmp/media/dropped here")" \
    "$(url "$tmp/media/dropped here/first.wav")" "$(url "$tmp/media/dropped here/second.wav")"
  grep -qx dropped <<<"$said" || fail "the bar refused the drop: $said"
  wait_for 10 sound_check || fail "the dropped file is not heard"
  # A second play would follow at once: a second's silence closes the span.
  wait_for 10 sound_check --ended 1 || fail "the sound did not end"
  stop_recording
  sound_check --tone 660 --seconds 1.6 2.6 || fail "the first dropped file did not play once, alone"
  # Nothing local: refused, and the player goes on as it was.
  drag_onto "$bar" https://example.org/x.wav
  grep -qx refused <<<"$said" || fail "a drop without a local file was taken: $said"
  # A file address naming another machine is no file here, even where this
  # machine has the same path.
  second=$(url "$tmp/media/dropped here/second.wav")
  drag_onto "$bar" "file://example.org${second#file://}"
  grep -qx refused <<<"$said" || fail "a file on another machine was taken: $said"
  # localhost and this machine's own name are here.
  start_recording
  drag_onto "$bar" "file://localhost${second#file://}"
  grep -qx dropped <<<"$said" || fail "the bar refused file://localhost: $said"
  wait_for 10 sound_check || fail "the file dropped as file://localhost is not heard"
  # A second play would follow at once: a second's silence closes the span.
  wait_for 10 sound_check --ended 1 || fail "the sound did not end"
  stop_recording
  sound_check --tone 440 --seconds 1.6 2.6 || fail "the file dropped as file://localhost did not play once"
  first=$(url "$tmp/media/dropped here/first.wav")
  drag_onto "$bar" "file://$(hostname)${first#file://}"
  grep -qx dropped <<<"$said" || fail "the bar refused file://$(hostname): $said"
  wait_for 10 bar_shows "first.wav - Tunora" || fail "file://$(hostname) did not open first.wav: $(bar_title)"
  # A file gone since the drag began is passed over for the next one.
  drag_onto "$bar" "$(url "$tmp/media/dropped here/gone.wav")" "$second"
  grep -qx dropped <<<"$said" || fail "the bar refused a list with a vanished file first: $said"
  wait_for 10 bar_shows "second.wav - Tunora" || fail "the file after the vanished one did not open: $(bar_title)"
  [ -z "$(window_named '^Warning$')" ] || fail "a drop ended in a warning"
  # The video window takes drops too.
  drag_onto "$bar" "$(url "$clip")"
  grep -qx dropped <<<"$said" || fail "the bar refused the clip: $said"
  wait_for 30 window_named '^Video Window - ' || fail "the dropped clip shows no video window"
  video=$(window_named '^Video Window - ')
  start_recording
  drag_onto "$video" "$(url "$tmp/media/dropped here/second.wav")"
  grep -qx dropped <<<"$said" || fail "the video window refused the drop: $said"
  wait_for 10 sound_check || fail "the file dropped on the video window is not heard"
  # A second play would follow at once: a second's silence closes the span.
  wait_for 10 sound_check --ended 1 || fail "the sound did not end"
  stop_recording
  sound_check --tone 440 --seconds 1.6 2.6 || fail "the file dropped on the video window did not play once"
  click_exit
  wait_exit 15
  [ "$status" -eq 0 ] || fail "Exit ended with status $status"
  [ "$(ini_key DefPath)" = "$tmp/media/dropped here" ] || fail "DefPath after the drops: $(ini_key DefPath)"
  ;;

formats)
  needs_services
  entry=$source_dir/player/desktop/$app_id.desktop
  canonical() { sed -n "s|^$1 ||p" /usr/share/mime/aliases | grep . || echo "$1"; }
  a="-f lavfi -i sine=f=440:d=1"
  v="-f lavfi -i testsrc=s=160x120:r=25:d=1"
  # type | sample | how ffmpeg makes it ("midi": written here)
  samples=(
    "audio/x-wav|a.wav|$a"
    "audio/midi|a.mid|midi"
    "audio/mpeg|a.mp3|$a"
    "audio/ogg|a.oga|$a -c:a libvorbis -f ogg"
    "audio/x-vorbis+ogg|a.ogg|$a -c:a libvorbis"
    "audio/x-opus+ogg|a.opus|$a -c:a libopus"
    "audio/flac|a.flac|$a"
    "audio/mp4|a.m4a|$a -c:a aac"
    "audio/aac|a.aac|$a -c:a aac -f adts"
    "audio/x-aiff|a.aiff|$a"
    "audio/basic|a.au|$a"
    "audio/x-ms-wma|a.wma|$a -c:a wmav2"
    "audio/webm|a.weba|$a -c:a libopus -f webm"
    "audio/x-matroska|a.mka|$a -c:a libvorbis"
    "video/x-msvideo|v.avi|$v -c:v mjpeg"
    "video/mpeg|v.mpg|$v -c:v mpeg1video"
    "video/quicktime|v.mov|$v -c:v mpeg4"
    "video/mp4|v.mp4|$v -c:v libx264 -pix_fmt yuv420p"
    "video/x-matroska|v.mkv|$v -c:v libx264 -pix_fmt yuv420p"
    "video/webm|v.webm|$v -c:v libvpx"
    "video/ogg|v.ogv|$v -c:v libtheora"
    "video/x-theora+ogg|v.ogv|$v -c:v libtheora"
    "video/x-ms-wmv|v.wmv|$v -c:v wmv2"
    "video/x-flv|v.flv|$v -c:v flv"
    "video/3gpp|v.3gp|$v -c:v h263 -s 176x144"
  )
  covered=$(printf '%s\n' "${samples[@]}" | cut -d'|' -f1)
  for type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
    grep -qx "$(canonical "$type")" <<<"$covered" || fail "no sample stands for $type"
  done
  printf '[Other]\r\nAutoExit=1\r\n' >"$ini"
  for row in "${samples[@]}"; do
    IFS='|' read -r type name recipe <<<"$row"
    file=$tmp/media/$name
    if [ "$recipe" = midi ]; then
      # One track: a middle C for half a second.
      printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\14\0\220\74\100\60\200\74\0\0\377\57\0' >"$file"
    elif [ ! -e "$file" ]; then
      # shellcheck disable=SC2086 # the recipe is a list of words
      ffmpeg -v error -y $recipe "$file"
    fi
  done
  # Five players at a time, each with a log of its own: every one must play
  # its file through and end by itself.
  for ((first = 0; first < ${#samples[@]}; first += 5)); do
    batch=("${samples[@]:first:5}") pids=()
    for row in "${batch[@]}"; do
      IFS='|' read -r type name recipe <<<"$row"
      setsid "$build_dir/player/tunora" "$tmp/media/$name" >"$tmp/player-${#pids[@]}.log" 2>&1 &
      pids+=($!)
      track $!
    done
    for i in "${!batch[@]}"; do
      IFS='|' read -r type name recipe <<<"${batch[i]}"
      pid=${pids[i]}
      wait_for 30 ended "$pid" ||
        fail "$type ($name) did not play through; the player shows: $(xdotool search --onlyvisible --pid "$pid" --name . getwindowname %@ 2>/dev/null | tr '\n' ' ')"
      wait "$pid" || fail "$type ($name): the player ended with status $?"
      pid=
      log_clean "$type ($name)" "$tmp/player-$i.log"
    done
  done
  ;;

package)
  out=$tmp/out
  # Lower priority, as test media are made: other rows measure sound meanwhile.
  BUILD_DIR=$build_dir nice -n 10 "$source_dir/scripts/package" "$out" >"$tmp/package.log" 2>&1 ||
    { tail -30 "$tmp/package.log" >&2; fail "scripts/package failed"; }
  deb=$(ls "$out"/tunora_*.deb)
  nice -n 10 lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 ||
    { cat "$tmp/lintian.log" >&2; fail "lintian reports errors or warnings"; }
  cat "$tmp/lintian.log"
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "Tunora developers <developers@tunora.org>" ] ||
    fail "the maintainer is $(dpkg-deb -f "$deb" Maintainer)"
  # The licence: DEP-5, Expat (Debian's name for MIT), with LICENSE's own text.
  copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tunora/copyright)
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$copyright" ||
    fail "the copyright file is not machine-readable: $copyright"
  grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" <<<"$copyright" ||
    fail "the copyright file does not name LICENSE's holders: $copyright"
  [ "$(grep -c '^License: Expat$' <<<"$copyright")" -eq 2 ] || fail "the copyright file does not license the files as Expat"
  [ "$(sed -n '/^ Permission/,$p' <<<"$copyright" | sed 's/^ //; s/^\.$//')" = "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")" ] ||
    fail "the copyright file does not carry LICENSE's text"
  contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | grep -v '^share/doc/tunora/\(copyright\|changelog.gz\)$' |
    sed 's|tunora.1.gz$|tunora.1|' | sort)
  [ "$contents" = "$(expected_files | sort)" ] || fail "the package holds:
$contents"
  depends=$(dpkg-deb -f "$deb" Depends)
  for need in libqt6widgets6 libgstreamer1.0-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
    gstreamer1.0-plugins-bad gstreamer1.0-libav timgm6mb-soundfont qt6-qpa-plugins; do
    grep -q "\b$need\b" <<<"$depends" || fail "the package does not depend on $need: $depends"
  done
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
echo "desktop e2e $case_name: passed"
