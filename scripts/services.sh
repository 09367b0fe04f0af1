# Sourced by scripts that need a sound server and a display: starts a private
# PulseAudio server with a null sink (and a low-latency recorder on its
# monitor, without which the null sink runs with ~2 s latency) and Xvfb, and
# stops them on exit. Exports PULSE_SERVER, TUNORA_SINK and TEST_DISPLAY.
TUNORA_RUNTIME=$(mktemp -d /tmp/tunora-services.XXXXXX)
TUNORA_SINK=tunora_null
export TUNORA_SINK

start_sound_server() {
  export PULSE_RUNTIME_PATH="$TUNORA_RUNTIME/pulse"
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  mkdir -p "$PULSE_RUNTIME_PATH"
  # Kept off the caller's display and session bus (named, or found in
  # XDG_RUNTIME_DIR): a server there would claim the bus's one PulseAudio
  # name, and a second one started by a test would die of it.
  env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="unix:path=$TUNORA_RUNTIME/no-bus" pulseaudio --daemonize=yes --system=false --exit-idle-time=-1 -n -F /dev/null \
    --use-pid-file=yes --log-target=file:"$TUNORA_RUNTIME/pulse.log" \
    --load="module-null-sink sink_name=$TUNORA_SINK" \
    --load="module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native auth-anonymous=1" \
    --load="module-always-sink" 2>>"$TUNORA_RUNTIME/pulse.log"
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-sink "$TUNORA_SINK"
  parec --latency-msec=5 -d "$TUNORA_SINK.monitor" >/dev/null 2>&1 &
  TUNORA_PAREC=$!
}

# Xvfb picks a free display itself and writes its number once it accepts
# clients (-displayfd), so no other job's display is ever taken.
# Its display lock is not safe against another server starting at the same
# moment (two may take one display), so the displays of the scripts that
# source this (bench, screenshot) start one at a time; the end-to-end rows
# take theirs in tests/support/e2e.sh. -noreset: a server that resets when its
# last client leaves drops a client that is connecting at that moment.
start_display() {
  exec 8>"/tmp/tunora-xvfb-start-$(id -u).lock"
  flock -w 60 8 || true
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$TUNORA_RUNTIME/display" \
    >"$TUNORA_RUNTIME/xvfb.log" 2>&1 8>&- &
  TUNORA_XVFB=$!
  for _ in $(seq 100); do [ -s "$TUNORA_RUNTIME/display" ] && break; sleep 0.1; done
  exec 8>&-
  export TEST_DISPLAY=":$(head -n1 "$TUNORA_RUNTIME/display")"
}

stop_services() {
  [ -n "${TUNORA_PAREC:-}" ] && kill "$TUNORA_PAREC" 2>/dev/null
  [ -n "${TUNORA_XVFB:-}" ] && kill "$TUNORA_XVFB" 2>/dev/null
  [ -n "${PULSE_SERVER:-}" ] && pactl exit 2>/dev/null
  rm -rf "$TUNORA_RUNTIME"
}
trap stop_services EXIT
