"""The player program's tables ("player"): `tunora FILE` on the private X
server (QT_QPA_PLATFORM=xcb) with a fresh settings file, beside gst-launch
and mpv (and ffplay in the older ones) on the same file."""
import json
import socket
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

import media
import players
import procs
from report import Cell, ms, print_table, record
from runs import CPU, CPU_AND_DISPLAY, DISPLAY, RSS, WALL, Runs

SETTLE = 0.5  # seconds after the first sound before the bar's CPU is counted
BUSY_LOOPS = 2
HALT_SETTLE = 1.0  # seconds between the pause taking effect and the count
HALT_SECONDS = 20
HALT_FILES = {"WAV": "long WAV", "HD": "HD video"}  # label: file
HALT_PICTURES = {"HD"}
PAUSE_TIMEOUT = 5.0
SIDE_BY_SIDE = (players.TUNORA_APP, players.GST, players.MPV)
APP = (players.TUNORA_APP,)
# The player program's rows with its slider shown (the poll moves it) and hidden.
SLIDER = {"tunora, ShowSlider=1": True, "tunora, ShowSlider=0": False}


def seconds(v):
    return f"{v:.2f}"


def mib(v):
    return f"{v:.1f}"


def playerctl(*command):
    """What playerctl says to `command` about the player ("" if it hangs)."""
    try:
        return subprocess.run(["playerctl", "-p", "tunora", *command], capture_output=True, text=True,
                              timeout=PAUSE_TIMEOUT).stdout.strip()
    except subprocess.TimeoutExpired:
        return ""


def pause_tunora():
    """Pauses the player through its media controls (as the Stop button
    does); a failure text if it does not say Paused in time."""
    playerctl("pause")
    deadline = time.monotonic() + PAUSE_TIMEOUT
    while time.monotonic() < deadline:
        if playerctl("status") == "Paused":
            return None
        time.sleep(0.05)
    return "not paused through its media controls"


def pause_mpv(socket_path):
    """Pauses mpv through its JSON IPC; a failure text if it will not."""
    try:
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(PAUSE_TIMEOUT)
            s.connect(str(socket_path))
            s.sendall(b'{"command": ["set_property", "pause", true]}\n')
            for line in s.makefile():
                reply = json.loads(line)
                if "error" in reply:  # events come in between, without one
                    return None if reply["error"] == "success" else f"not paused: {reply['error']}"
    except OSError as e:
        return f"not paused: {e}"
    return "not paused: no reply"


def busiest(got, count=4):
    """The threads that woke most in one count: 'name n/s, ...'."""
    top = sorted(got.by_name.items(), key=lambda item: -item[1])[:count]
    ended = f"; {got.ended} thread(s) ended meanwhile" if got.ended else ""
    return ", ".join(f"{name} {n / HALT_SECONDS:.1f}/s" for name, n in top) + ended


class ProgramTables(Runs):
    def app_launch(self, player, build, path, config_home, show_slider=None, picture=False):
        if player == players.TUNORA_APP:
            return players.tunora_app(build.tunora, path, self.args.display, config_home, show_slider)
        return players.play(player, path, build.bench, self.args.display, picture)

    def against_gst(self, cells, figures):
        """Notes: each build's median over gst-launch's, for each of `figures` ((label, index))."""
        gst = cells[players.GST]
        notes = []
        for build in self.builds:
            ours = cells[self.row_name(players.TUNORA_APP, build)]
            ratios = [f"{label} {statistics.median(ours[i].values) / statistics.median(gst[i].values):.2f}"
                      for label, i in figures if ours[i].values and gst[i].values]
            notes.append(self.row_name("tunora", build) + " / gst-launch, medians: " + (", ".join(ratios) or "-"))
        return notes

    # ---- start to exit on a short file
    def startup(self):
        lineup = (players.TUNORA_APP, players.FFPLAY, players.MPV)
        cells = self.play_through(lineup, APP, lambda p, b, c: self.app_launch(p, b, self.files["startup WAV"], c),
                                  media.STARTUP_SECONDS, self.args.latency_runs, warm_up=1)
        picks = [(WALL, seconds), (RSS, mib), (CPU, seconds)]
        print_table(
            "The player program on a %d s WAV, from process start to its own exit: "
            "median (min-max) of %d runs after one warm-up run" % (media.STARTUP_SECONDS, self.args.latency_runs),
            ["wall: from starting the process to reaping it; peak RSS and CPU (user + sys) of that process (wait4).",
             "Tunora runs on a real X display (Xvfb, QT_QPA_PLATFORM=xcb) and shows its bar; the others show nothing.",
             *(f"{p}: {players.describe(p, 'play')}" for p in lineup)],
            ["wall s", "peak RSS MiB", "CPU s"],
            [(r, [cells[r][i].text(f) for i, f in picks]) for r in self.names(lineup, APP)])

    # ---- start to the first sound
    def first_sound(self):
        columns = ("WAV", "MIDI")
        cells = self.sound_cells(SIDE_BY_SIDE, APP, columns, lambda p, b, column, c: self.app_launch(
            p, b, self.files[f"startup {column}"], c))
        print_table(
            "The player program from process start to its first sound, ms: median (min-max) of %d runs "
            "after one warm-up run" % self.args.latency_runs,
            ["To the first non-silent sample (|x| > -66 dBFS) rendered on the null sink, seen on its monitor",
             f"(parec, 5 ms fragments); the files play {media.STARTUP_SECONDS} s (the MIDI file: one organ note).",
             "Tunora runs on a real X display (Xvfb, QT_QPA_PLATFORM=xcb) and shows its bar; the others show nothing.",
             *(f"{p}: {players.describe(p, 'play')}" for p in SIDE_BY_SIDE)],
            list(columns),
            [(r, [cells[r][c].text(ms) for c in columns]) for r in self.names(SIDE_BY_SIDE, APP)])

    # ---- CPU while a file plays
    def steady_cpu(self, launch):
        """([CPU s per s, X server CPU s per s or None], failure text or None)
        over POLL_SECONDS of playing, from SETTLE after the first sound."""
        with procs.fresh_monitor(self.args.sink) as mon:
            before = mon.frame_count()
            proc = procs.start(launch)
            if mon.wait_sound(before, procs.SOUND_TIMEOUT, gone=lambda: proc.poll() is not None) is None:
                failure = procs.no_sound(proc)
                procs.stop(proc)
                return [], failure
            time.sleep(SETTLE)
            began, cpu_before, display_before = time.monotonic(), procs.cpu_seconds(proc.pid), self.display_cpu()
            time.sleep(media.POLL_SECONDS)
            # Read before poll(): an ended process stays readable until reaped.
            cpu_after, display_after = procs.cpu_seconds(proc.pid), self.display_cpu()
            wall = time.monotonic() - began
            playing = proc.poll() is None
            procs.stop(proc)
        if not playing:
            return [], f"ended within the {media.POLL_SECONDS} s"
        display = (display_after - display_before) / wall if display_before is not None else None
        return [(cpu_after - cpu_before) / wall, display], None

    def poll(self):
        lineup = (*SLIDER, players.FFPLAY, players.MPV)
        order = self.names(lineup, SLIDER)
        columns = ["CPU s/s", "Xvfb CPU s/s"]
        cells = {r: [Cell() for _ in columns] for r in order}
        for run in range(self.args.runs):
            for row, build, name in self.entrants(lineup, SLIDER, run):
                player = players.TUNORA_APP if row in SLIDER else row
                with tempfile.TemporaryDirectory(prefix="tunora-bench-") as config:
                    launch = self.app_launch(player, build, self.files["long WAV"], config, SLIDER.get(row))
                    figures, failure = self.steady_cpu(launch)
                record(cells[name], figures, failure)
        print_table(
            "CPU while a %d s WAV plays, seconds per wall second over %d s: median (min-max) of %d runs"
            % (media.POLL_SECONDS + 5, media.POLL_SECONDS, self.args.runs),
            [f"Counted from {SETTLE} s after the first sound on the null sink, user + sys of the player",
             "process (/proc/PID/stat, 10 ms ticks: about +-0.001 s/s), and of the X server meanwhile.",
             "Tunora runs on a real X display (Xvfb, QT_QPA_PLATFORM=xcb); with ShowSlider=1 its bar shows the",
             "slider and the poll moves it; with ShowSlider=0 the poll has no slider to move: the difference is",
             "the slider's share.",
             f"{players.TUNORA_APP}: {players.describe(players.TUNORA_APP, 'play')}",
             *(f"{p}: {players.describe(p, 'play')}" for p in (players.FFPLAY, players.MPV))],
            columns,
            [(r, [c.text(lambda v: f"{v:.3f}") for c in cells[r]]) for r in order])

    # ---- a 1080p file to its end, alone and beside busy loops
    def hd_cells(self, busy):
        return self.play_through(
            SIDE_BY_SIDE, APP, lambda p, b, c: self.app_launch(p, b, self.files["HD video"], c, picture=True),
            media.HD_SECONDS, self.args.runs, busy=busy)

    def hd_title(self, beside):
        return "The player program on a %d s %s %d fps H.264 + AAC file (MP4) to its end%s: median (min-max) " \
               "of %d runs" % (media.HD_SECONDS, media.HD_SIZE.replace("x", " x "), media.HD_FPS, beside,
                               self.args.runs)

    def hd_notes(self):
        return ["Tunora runs on a real X display (Xvfb, QT_QPA_PLATFORM=xcb), its bar and its video window shown;",
                "the others draw into a window on the same display. Sound plays to the null sink for all.",
                *(f"{p}: {players.describe(p, 'play')}" for p in SIDE_BY_SIDE)]

    def hd(self):
        cells = self.hd_cells(0)
        picks = [(CPU, seconds), (DISPLAY, seconds), (CPU_AND_DISPLAY, seconds), (RSS, mib), (WALL, mib)]
        print_table(
            self.hd_title(""),
            ["CPU: user + sys seconds of the player process (wait4); Xvfb: what the X server spent meanwhile",
             "(/proc/PID/stat); CPU + X: the two added up in each run. Peak RSS of the player process (wait4).",
             "wall: from starting the process to reaping it (Tunora ends itself: AutoExit=1).",
             *self.hd_notes(),
             *self.against_gst(cells, [("CPU + X", CPU_AND_DISPLAY), ("peak RSS", RSS)])],
            ["CPU s", "Xvfb CPU s", "CPU + X s", "peak RSS MiB", "wall s"],
            [(r, [cells[r][i].text(f) for i, f in picks]) for r in self.names(SIDE_BY_SIDE, APP)])

    def hd_load(self):
        cells = self.hd_cells(BUSY_LOOPS)
        picks = [(WALL, mib), (CPU_AND_DISPLAY, seconds)]
        print_table(
            self.hd_title(f", beside {BUSY_LOOPS} busy loops"),
            [f"{BUSY_LOOPS} processes spinning on the CPU (python3 -c 'while 1: pass'), started just before each",
             "player and ended after it. wall: from starting the player to reaping it; CPU + X: user + sys of",
             "the player process (wait4) and of the X server meanwhile.",
             *self.hd_notes()],
            ["wall s", "CPU + X s"],
            [(r, [cells[r][i].text(f) for i, f in picks]) for r in self.names(SIDE_BY_SIDE, APP)])

    # ---- paused: what a player does while nothing plays
    def halted_count(self, row, build, path, config, picture):
        """(wake-ups, CPU ms and X server CPU ms per second over HALT_SECONDS,
        procs.Wakeups), or (None, failure text): the player of `row` started
        on `path`, paused at its first sound."""
        player = players.TUNORA_APP if row in SLIDER else row
        launch = self.app_launch(player, build, path, config, SLIDER.get(row), picture)
        ipc = Path(config, "mpv.socket")
        if player == players.MPV:
            launch = players.with_ipc(launch, ipc)
        with procs.fresh_monitor(self.args.sink) as mon:
            before = mon.frame_count()
            proc = procs.start(launch)
            try:
                if mon.wait_sound(before, procs.SOUND_TIMEOUT, gone=lambda: proc.poll() is not None) is None:
                    return None, procs.no_sound(proc)
                failure = pause_tunora() if player == players.TUNORA_APP else pause_mpv(ipc)
                if failure:
                    return None, failure
                if not mon.wait_silence():
                    return None, "still sounding after the pause"
                time.sleep(HALT_SETTLE)
                then, display_then = procs.threads(proc.pid), self.display_cpu()
                time.sleep(HALT_SECONDS)
                now, display_now = procs.threads(proc.pid), self.display_cpu()
                if proc.poll() is not None:
                    return None, f"ended while paused (exit {proc.returncode})"
            finally:
                procs.stop(proc)
        got = procs.wakeups_between(then, now)
        display = 1000 * (display_now - display_then) / HALT_SECONDS if display_then is not None else None
        return [got.switches / HALT_SECONDS, got.cpu_ns / 1e6 / HALT_SECONDS, display], got

    def halted(self):
        lineup = (*SLIDER, players.GST, players.MPV)
        order = self.names(lineup, SLIDER)
        per_file = ["wake-ups/s", "CPU ms/s", "X ms/s"]
        cells = {r: {f: [Cell() for _ in per_file] for f in HALT_FILES} for r in order}
        counts = {(r, f): [] for r in order for f in HALT_FILES}
        for run in range(self.args.runs):
            for label, kind in HALT_FILES.items():
                for row, build, name in self.entrants(lineup, SLIDER, run):
                    if row == players.GST:
                        record(cells[name][label], [], "cannot pause")
                        continue
                    with tempfile.TemporaryDirectory(prefix="tunora-bench-") as config:
                        figures, got = self.halted_count(row, build, self.files[kind], config,
                                                         label in HALT_PICTURES)
                    record(cells[name][label], figures, None if figures else got)
                    if figures:
                        counts[name, label].append(got)
        print_table(
            "Paused for %d s, %s: median (min-max) of %d runs"
            % (HALT_SECONDS, " and ".join(f"{media.FILES[k][0]} ({f})" for f, k in HALT_FILES.items()), self.args.runs),
            ["Each player started on the file and paused at its first sound on the null sink: Tunora through its",
             "media controls on the run's session bus (playerctl pause: what the Stop button does), mpv through its",
             "JSON IPC (set_property pause). Counted from %.0f s after the sink fell silent, over %d s:" % (HALT_SETTLE,
                                                                                                  HALT_SECONDS),
             "wake-ups: voluntary + involuntary context switches of all the process's threads (/proc/PID/task/*/",
             "status); CPU: their time on a CPU (schedstat); X: the X server's CPU meanwhile (/proc/PID/stat, 10 ms",
             "ticks: +-0.5 ms/s). A thread that ends within the count takes its switches with it.",
             "Tunora with its slider shown and hidden (ShowSlider in its fresh TUNORA.INI; hidden is the default).",
             "The bar with no file open is not measured: without a file the player asks for one at once, and to",
             "leave it idle the prompt and the message after it would have to be closed by a window manager.",
             *(f"{p}: {players.describe(p, 'play')}" for p in SIDE_BY_SIDE),
             "Threads that woke most, in the count with the median wake-ups (a program's own threads take its name):",
             *(f"  {name}, {label}: {busiest(sorted(got, key=lambda g: g.switches)[len(got) // 2])}"
               for (name, label), got in counts.items() if got)],
            [f"{label} {column}" for label in HALT_FILES for column in per_file],
            [(r, [c.text(lambda v: f"{v:.1f}") for label in HALT_FILES for c in cells[r][label]]) for r in order])
