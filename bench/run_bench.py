#!/usr/bin/python3
"""Runs the benchmarks and prints one table per measurement, Tunora beside
gst-launch-1.0 playbin, ffplay and mpv on the same files in the same run:
the media device's ("media", the default) or the player program's
("player"). scripts/bench sets up the sound server and display and calls this."""
import argparse
import os
import subprocess
import sys
import tempfile
import time
from collections import namedtuple
from pathlib import Path

import media
import players
import seams
import soak
from monitor import RATE, Monitor
from report import Cell, ms, print_table, record

OPEN_FORMATS = ("WAV", "MIDI", "AVI", "MPEG", "MOV")
PICTURE_FORMATS = {"AVI", "MPEG", "MOV"}
SOUND_TIMEOUT = 8.0  # seconds a player gets to make a sound
SEAMS_PER_RUN = 4  # the first and three later ones
SETTLE = 0.5  # seconds after the first sound before the bar's CPU is counted
GROUPS = {"media": ("latency", "cpu", "seam", "soak", "cycles"), "player": ("startup", "poll")}
LOOPERS = (players.TUNORA, players.FFPLAY, players.MPV)
SEAM_KINDS = ("first seam", "later seams")
SOAK_FILES = ("loop WAV", "loop MIDI")
SOAK_NEIGHBOURS = (players.FFPLAY, players.MPV)  # on the WAV: neither plays MIDI
SOAK_SINK = "tunora_soak"
CYCLE_TIMEOUT = 2.0  # seconds a cycle may take at most, however busy the machine
OPEN_ROW = "Tunora, Open() -> sound"
PLAY_ROW = "Tunora, Open() -> playing"
# Sections that can run a second build of Tunora beside the first (--beside).
COMPARED = ("latency", "cpu", "startup", "poll")

# One build of Tunora: its label in the rows, its bench program and its player program.
Build = namedtuple("Build", "label bench tunora")


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(3)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def start(launch, stdout=subprocess.DEVNULL):
    return subprocess.Popen(launch.argv, env=launch.environment(), stdout=stdout,
                            stderr=subprocess.DEVNULL)


def fresh_monitor(sink):
    mon = Monitor(sink)
    mon.wait_running()
    if not mon.wait_silence(0.1):
        mon.close()
        raise RuntimeError("the sink is not silent before a run")
    return mon


def cpu_seconds(pid):
    """User + system CPU seconds process `pid` has used so far, all its threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def no_sound(proc):
    if proc.poll() is None:
        return f"no sound in {SOUND_TIMEOUT:.0f} s"
    return f"cannot play (exit {proc.returncode})"


def reported(output, event):
    """The first `event <ns>` line Tunora's bench program printed."""
    for line in output.decode(errors="replace").splitlines():
        name, _, value = line.partition(" ")
        if name == event:
            return int(value)
    return None


def pick(runs, which):
    """The first seam of each run, or all the later ones."""
    if which == SEAM_KINDS[0]:
        return [run[0] for run in runs if run]
    return [seam for run in runs for seam in run[1:]]


def seam_cells(runs, failures, which):
    """gap, lost and clicks of the `which` seams of `runs`; failed runs are
    shown beside the figures."""
    got = pick(runs, which)
    gap, lost = Cell(), Cell()
    for failure in failures:
        gap.fail(failure)
    for seam in got:
        gap.add(seam.gap_ms)
        lost.add(seam.lost_ms)
    clicks = f"{sum(s.click for s in got)}/{len(got)} ({max(s.step_ratio for s in got):.1f}x)" if got else "-"
    return [gap.text(ms), lost.text(ms), clicks]


def seam_verdict(name, got):
    if not got:
        return f"{name}: no seam measured"
    worst, clicks = max(s.gap_ms for s in got), sum(s.click for s in got)
    verdict = "meets" if worst <= 5 and not clicks else "misses"
    return (f"{name}: worst gap {ms(worst)} ms, up to {ms(max(s.lost_ms for s in got))} ms lost, "
            f"{clicks}/{len(got)} seams click: {verdict} the goal")


def reap(proc, deadline):
    """Waits for `proc` until `deadline` (monotonic s), ends it then; returns
    (rusage, whether it had to be ended)."""
    for end in (None, proc.terminate, proc.kill):
        if end:
            end()
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                proc.returncode = os.waitstatus_to_exitcode(status)
                return usage, end is not None
            if time.monotonic() >= deadline:
                break
            time.sleep(0.1)
        deadline = time.monotonic() + 3
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return usage, True


def on_soak_sink(launch):
    return players.Launch(launch.argv, {**launch.env, "PULSE_SINK": SOAK_SINK})


class SoakRun:
    """The loop soak: Tunora's device and its player program looping each of
    SOAK_FILES and the neighbours looping the WAV, all started at once on a
    null sink of their own, their memory sampled meanwhile; finish() waits
    for the end and gives the table's rows."""

    def __init__(self, args, files):
        self.seconds = args.soak_seconds
        self.warm_up = min(soak.WARM_UP_SECONDS, self.seconds / 4)
        self.module = subprocess.run(["pactl", "load-module", "module-null-sink", f"sink_name={SOAK_SINK}"],
                                     capture_output=True, text=True, check=True).stdout.strip()
        # As on the main sink: without a low-latency recorder a null sink buffers ~2 s.
        self.recorder = subprocess.Popen(["parec", "--latency-msec=5", "-d", f"{SOAK_SINK}.monitor"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.began = time.monotonic()
        self.outputs = {(players.TUNORA, k): tempfile.TemporaryFile() for k in SOAK_FILES}
        self.configs = tempfile.TemporaryDirectory(prefix="tunora-bench-")
        self.procs, self.sampler = {}, None
        try:
            for (player, kind), out in self.outputs.items():
                launch = players.loop(player, files[kind], args.bench, args.display, self.seconds)
                self.procs[player, kind] = start(on_soak_sink(launch), stdout=out)
            for kind in SOAK_FILES:
                launch = players.tunora_app(args.tunora, files[kind], args.display,
                                            Path(self.configs.name, kind[5:]), loop=True)
                self.procs[players.TUNORA_APP, kind] = start(on_soak_sink(launch))
            for player in SOAK_NEIGHBOURS:
                launch = players.loop(player, files["loop WAV"], args.bench, args.display, self.seconds)
                self.procs[player, "loop WAV"] = start(on_soak_sink(launch))
        except BaseException:
            self.close()
            raise
        self.sampler = soak.MemorySampler({key: proc.pid for key, proc in self.procs.items()})

    def finish(self):
        time.sleep(max(0.0, self.began + self.seconds - time.monotonic()))
        self.sampler.stop()
        rows = []
        for (player, kind), proc in self.procs.items():
            # tunora_bench's loop ends itself after the soak's time; the others are ended now.
            ends_itself = player == players.TUNORA
            usage, ended = reap(proc, time.monotonic() + (30 if ends_itself else 0))
            if ends_itself:
                failure = "still running after the soak" if ended else (
                    f"failed (exit {proc.returncode})" if proc.returncode else None)
            else:
                failure = None if ended else f"ended by itself (exit {proc.returncode})"
            name = f"{player} (program)" if player == players.TUNORA_APP else player
            rows.append((f"{name}, {kind[5:]}", self.cells(player, kind, usage, failure)))
        self.close()
        return rows

    def cells(self, player, kind, usage, failure):
        if failure:
            return [failure] + ["-"] * 9
        figures = ["-"] * 6
        if player == players.TUNORA:
            out = self.outputs[player, kind]
            out.seek(0)
            lines = [line.split() for line in out.read().decode(errors="replace").splitlines()]
            playing = next((int(w[1]) for w in lines if w[0] == "playing"), None)
            got = soak.restarts(playing, [int(w[1]) for w in lines if w[0] == "end"], media.LOOP_SECONDS)
            figures = [str(got.passes), f"{got.first_ms:.0f}", f"{got.missed:+d}", str(got.late),
                       f"{got.extra_ms:+.2f}", f"{got.worst_ms:+.0f}"] if got else ["no end reported"] + ["-"] * 5
        samples = self.sampler.samples[player, kind]
        after = [kib for t, kib in samples if t >= self.warm_up]
        growth = soak.growth_per_hour(samples, self.warm_up)
        memory = [f"{after[0] / 1024:.1f}" if after else "-", f"{after[-1] / 1024:.1f}" if after else "-",
                  f"{growth:+.2f}" if growth is not None else "-"]
        cpu = 100 * (usage.ru_utime + usage.ru_stime) / self.seconds
        return figures + memory + [f"{cpu:.1f}"]

    def close(self):
        """Ends whatever still runs and takes the sink away."""
        if self.sampler:
            self.sampler.stop()
        for proc in self.procs.values():
            if proc.returncode is None:
                reap(proc, time.monotonic())
        stop(self.recorder)
        subprocess.run(["pactl", "unload-module", self.module], capture_output=True)
        for out in self.outputs.values():
            out.close()
        self.configs.cleanup()


class Bench:
    def __init__(self, args, files):
        self.args = args
        self.files = files
        self.soak_run = None
        self.builds = [Build(args.label, args.bench, args.tunora)] + [Build(*b) for b in args.beside or []]

    # ---- Tunora's rows once per build when builds are compared
    def row_name(self, row, build):
        return f"{row} [{build.label}]" if len(self.builds) > 1 else row

    def entrants(self, rows, ours, run):
        """(row, build, name in the table) of each start in one run: the rows in
        `ours` once per build, the others once (with the first build's paths,
        which they do not use). The builds take turns at going first, so that
        none always starts on caches another has just warmed."""
        turn = run % len(self.builds)
        turned = self.builds[turn:] + self.builds[:turn]
        for row in rows:
            if row in ours:
                for build in turned:
                    yield row, build, self.row_name(row, build)
            else:
                yield row, self.builds[0], row

    def names(self, rows, ours):
        """The table's rows: each of `ours` once per build, beside each other."""
        return [name for _, _, name in self.entrants(rows, ours, 0)]

    # ---- 1. open-to-playing latency
    def time_to_sound(self, player, launch):
        """({row: ms}, failure text or None) for one start of `launch`."""
        with fresh_monitor(self.args.sink) as mon:
            before = mon.frame_count()
            started = time.monotonic_ns()
            proc = start(launch, stdout=subprocess.PIPE)
            frame = mon.wait_sound(before, SOUND_TIMEOUT, gone=lambda: proc.poll() is not None)
            failure = no_sound(proc) if frame is None else None
            stop(proc)
            output = proc.stdout.read()
            if failure:
                return {}, failure
            sound = mon.time_of(frame)
        figures = {player: (sound - started) / 1e6}
        opened, playing = reported(output, "open"), reported(output, "playing")
        if opened:
            figures[OPEN_ROW] = (sound - opened) / 1e6
        if opened and playing:
            figures[PLAY_ROW] = (playing - opened) / 1e6
        return figures, None

    def latency(self):
        ours = (players.TUNORA, OPEN_ROW, PLAY_ROW)
        order = self.names((*ours, *players.ALL[1:]), ours)
        rows = {r: {f: Cell() for f in OPEN_FORMATS} for r in order}
        for fmt in OPEN_FORMATS:
            picture = fmt in PICTURE_FORMATS
            for run in range(self.args.latency_runs + 1):  # the first run of each warms caches
                for player, build, name in self.entrants(players.ALL, ours, run):
                    launch = players.play(player, self.files[fmt], build.bench, self.args.display, picture)
                    figures, failure = self.time_to_sound(player, launch)
                    if failure:
                        rows[name][fmt].fail(failure)
                    elif run > 0:
                        for row, value in figures.items():
                            # Open() -> sound/playing are reported by Tunora only.
                            rows[name if row == player else self.row_name(row, build)][fmt].add(value)
        print_table(
            "Open-to-playing latency, ms: median (min-max) of %d runs after one warm-up run" % self.args.latency_runs,
            ["Player rows: from the moment the process is started to the first non-silent sample",
             "(|x| > -66 dBFS) rendered on the null sink, seen on its monitor (parec, 5 ms fragments).",
             f"'{OPEN_ROW}': the same sound, timed from the MediaPlayer::Open() call in that process;",
             f"'{PLAY_ROW}': until Play() had returned (mode mpPlaying).",
             "Video files are shown: Tunora in an offscreen panel, the others in a window on Xvfb.",
             *(f"{p}: {players.describe(p, 'play')}" for p in players.ALL)],
            list(OPEN_FORMATS),
            [(r, [rows[r][f].text(ms) for f in OPEN_FORMATS]) for r in order])

    # ---- 2. CPU and memory for a 10 s video
    def display_cpu(self):
        """CPU seconds the X server has used so far (None if unknown): the
        others draw through it, so its share of their work is shown too."""
        return cpu_seconds(self.args.xvfb_pid) if self.args.xvfb_pid else None

    def resources(self, launch, seconds=media.CPU_VIDEO_SECONDS):
        """([cpu s, X server cpu s, peak RSS MiB, wall s, paints reported or
        None], failure text or None) of one play-through of a `seconds` file."""
        began, display_before = time.monotonic(), self.display_cpu()
        proc = start(launch, stdout=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - began
        painted = reported(proc.stdout.read(), "painted")
        if proc.returncode != 0:
            return [], f"failed (exit {proc.returncode})"
        if wall < 0.9 * seconds:
            return [], f"ended after {wall:.1f} s"
        display = self.display_cpu() - display_before if display_before is not None else None
        return [usage.ru_utime + usage.ru_stime, display, usage.ru_maxrss / 1024, wall, painted], None

    def cpu(self):
        columns = ["CPU s", "Xvfb CPU s", "peak RSS MiB", "wall s"]
        formats = [lambda v: f"{v:.2f}", lambda v: f"{v:.2f}", lambda v: f"{v:.1f}", lambda v: f"{v:.1f}"]
        ours = (players.TUNORA,)
        order = self.names(players.ALL, ours)
        cells = {r: [Cell() for _ in columns] for r in order}
        painted = {b: Cell() for b in self.builds}
        for run in range(self.args.runs):
            for player, build, name in self.entrants(players.ALL, ours, run):
                launch = players.play(player, self.files["cpu video"], build.bench, self.args.display, True)
                figures, failure = self.resources(launch)
                if player == players.TUNORA and not failure and figures[-1] is not None:
                    painted[build].add(figures[-1])
                record(cells[name], figures, failure)
        print_table(
            "CPU and memory to play a %d s 640x480 video (MJPEG + PCM AVI, %d fps) to its end: "
            "median (min-max) of %d runs" % (media.CPU_VIDEO_SECONDS, media.FPS, self.args.runs),
            ["CPU = user + sys seconds of the player process (wait4); peak RSS of that process.",
             "Tunora draws every frame into a 640x480 panel on Qt's offscreen platform; the others draw",
             "into a window on Xvfb with a software path: 'Xvfb CPU s' is what the X server spent meanwhile.",
             "Sound plays to the null sink for all. Tunora's panel was painted %s times (the file has %d frames)."
             % (", ".join(self.row_name(painted[b].text(lambda v: f"{v:.0f}"), b) for b in self.builds),
                media.FPS * media.CPU_VIDEO_SECONDS),
             *(f"{p}: {players.describe(p, 'play')}" for p in players.ALL)],
            columns,
            [(r, [c.text(f) for c, f in zip(cells[r], formats)]) for r in order])

    # ---- 3. the loop seam
    def loop_seams(self, launch, period):
        """The seams of one looping run, or a failure text."""
        seconds = (SEAMS_PER_RUN + 1) * media.LOOP_SECONDS + 0.2
        with fresh_monitor(self.args.sink) as mon:
            before = mon.frame_count()
            proc = start(launch)
            first = mon.wait_sound(before, SOUND_TIMEOUT, gone=lambda: proc.poll() is not None)
            if first is None:
                failure = no_sound(proc)
                stop(proc)
                return failure
            deadline = time.monotonic() + seconds + 2
            while mon.frame_count() < first + seconds * RATE and proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.02)
            stop(proc)
            found = seams.find(mon.frames(), mon.signal(), first, period, SEAMS_PER_RUN)
        return found or "stopped before looping"

    def seam_runs(self, kind):
        """{player: ([seams of each run, first seam first], [why each failed run failed])}."""
        got = {p: ([], []) for p in LOOPERS}
        for _ in range(self.args.seam_runs):
            for player in LOOPERS:
                launch = players.loop(player, self.files[kind], self.args.bench, self.args.display,
                                      (SEAMS_PER_RUN + 2) * media.LOOP_SECONDS)
                result = self.loop_seams(launch, media.LOOP_SECONDS * RATE)
                if isinstance(result, str):
                    got[player][1].append(result)
                else:
                    got[player][0].append(result)
        return got

    def seam(self):
        kinds = ("loop WAV", "loop MIDI")
        runs = {kind: self.seam_runs(kind) for kind in kinds}
        rows = []
        for player in players.ALL:
            if player not in LOOPERS:
                rows.append((player, ["has no loop", "-", "-"] * len(kinds)))
                continue
            for which in SEAM_KINDS:
                rows.append((f"{player}, {which}", [cell for kind in kinds
                                                    for cell in seam_cells(*runs[kind][player], which)]))
        print_table(
            "Loop seam of a %d s tone, ms: median (min-max) of the first seam of %d runs, and of the "
            "%d later seams of each" % (media.LOOP_SECONDS, self.args.seam_runs, SEAMS_PER_RUN - 1),
            ["Recorded on the null sink's monitor. gap: the silence where the restart is due (silent runs",
             f"under {1000 * seams.MIN_GAP / RATE:.2f} ms count as 0). lost: the file's length less the sound of the pass",
             "before the seam (clipped from its start or end; negative: a synthesiser's release ran on).",
             f"clicks: seams with a sample-to-sample step over {seams.CLICK_RATIO}x the largest step the signal itself",
             f"makes within {1000 * seams.REFERENCE / RATE:.0f} ms either side of the seam, and the largest such ratio.",
             "The first seam is where a player has had the least time to prepare the next pass.",
             "Goal for Tunora: a gap of at most 5 ms and no click, the first seam included.",
             *(f"{p}: {players.describe(p, 'loop')}" for p in players.ALL)],
            ["WAV gap", "WAV lost", "WAV clicks", "MIDI gap", "MIDI lost", "MIDI clicks"], rows)
        for kind in kinds:
            for which in SEAM_KINDS:
                print("   " + seam_verdict(f"Tunora, {kind[5:]}, {which}", pick(runs[kind][players.TUNORA][0], which)))

    # ---- 4. the loop soak: memory and restarts over a long loop, beside the
    # sections that follow it (it plays to its own null sink, recorded by nobody)
    def soak(self):
        self.soak_run = SoakRun(self.args, self.files)

    def finish_soak(self):
        run = self.soak_run
        results = run.finish()
        self.soak_run = None
        columns = ["passes", "1st end ms", "missed", f"late >{soak.LATE_MS}ms", "extra ms/pass", "worst ms",
                   f"RSS {run.warm_up:.0f}s MiB", "RSS end MiB", "growth MiB/h", "CPU %"]
        print_table(
            "Loop soak: WAV and MIDI looped for %.0f s (%.1f min), at the same time" % (run.seconds, run.seconds / 60),
            [f"The {media.LOOP_SECONDS} s loop files of the seam table, played to a null sink of their own while the sections",
             "after this one in the run went on (by default the open/close cycles, which record nothing).",
             "passes: end reports of Tunora's device (tunora_bench loop FILE SECONDS: Rewind + Play on each).",
             "1st end ms: the first end report less one length after Play() returned (time to sound + report lag).",
             "missed: passes whose end was never reported (an interval between end reports holding n >= 2",
             "lengths, rounded, counts n - 1): restarts that never came or came over half a pass late.",
             f"late: a pass's end reported over {soak.LATE_MS} ms later than one length after the one before it.",
             "extra ms/pass: the mean interval between end reports less the length; worst: the longest less it.",
             f"RSS: the process's resident size, read from /proc every {soak.SAMPLE_SECONDS} s; growth: the least-squares",
             f"slope of the samples from {run.warm_up:.0f} s on. CPU: user + sys of the process over its run (wait4).",
             "The player program loops both files too; it and the others report no passes (the others cannot",
             "play MIDI, and their WAV loop is a neighbour for memory):",
             *(f"{p}: {players.describe(p, 'loop')}" for p in (players.TUNORA_APP, *SOAK_NEIGHBOURS))],
            columns, results)

    # ---- 5. open/close cycles: what each opened file leaves behind
    def cycles(self):
        n = self.args.cycles
        columns = ["RSS 10th MiB", f"RSS {n}th MiB", "growth MiB", "KiB/cycle", "wall s"]
        rows = [(f"Tunora, {fmt}", self.cycle_cells(fmt, n)) for fmt in OPEN_FORMATS]
        print_table(
            f"Open/close cycles: the resident size after the 10th and the {n}th of {n} cycles, one run per format",
            [f"tunora_bench cycles FILE {n}: Open, Play, 100 ms of playing, a seek to the middle, Close, {n} times",
             "in one process (video in an offscreen panel); RSS from /proc/self/status after each counted cycle.",
             "KiB/cycle: the growth over the cycles after the 10th. The other players have no such interface."],
            columns, rows)

    def cycle_cells(self, fmt, n):
        env = {**players.Launch([]).environment(), "DISPLAY": self.args.display, "QT_QPA_PLATFORM": "offscreen"}
        began = time.monotonic()
        try:
            done = subprocess.run([self.args.bench, "cycles", str(self.files[fmt]), str(n)], env=env,
                                  capture_output=True, timeout=CYCLE_TIMEOUT * n)
        except subprocess.TimeoutExpired:
            return [f"not done in {CYCLE_TIMEOUT * n:.0f} s"] + ["-"] * 4
        wall = time.monotonic() - began
        rss = dict(tuple(map(int, line.split()[1:3])) for line in done.stdout.decode().splitlines()
                   if line.startswith("rss "))
        if done.returncode != 0 or 10 not in rss or n not in rss:
            return [f"failed (exit {done.returncode})"] + ["-"] * 4
        growth = rss[n] - rss[10]
        return [f"{rss[10] / 1024:.1f}", f"{rss[n] / 1024:.1f}", f"{growth / 1024:+.1f}",
                f"{growth / max(n - 10, 1):+.2f}", f"{wall:.0f}"]

    # ---- 6. the player program: start to exit on a short file
    def app_launch(self, player, build, path, config_home, show_slider=None):
        if player == players.TUNORA_APP:
            return players.tunora_app(build.tunora, path, self.args.display, config_home, show_slider)
        return players.play(player, path, build.bench, self.args.display, False)

    def startup(self):
        lineup = (players.TUNORA_APP, players.FFPLAY, players.MPV)
        ours = (players.TUNORA_APP,)
        order = self.names(lineup, ours)
        columns = ["wall s", "peak RSS MiB", "CPU s"]
        picks = [(3, lambda v: f"{v:.2f}"), (2, lambda v: f"{v:.1f}"), (0, lambda v: f"{v:.2f}")]
        cells = {r: [Cell() for _ in columns] for r in order}
        for run in range(self.args.latency_runs + 1):  # the first run warms caches
            for player, build, name in self.entrants(lineup, ours, run):
                with tempfile.TemporaryDirectory(prefix="tunora-bench-") as config:
                    launch = self.app_launch(player, build, self.files["startup WAV"], config)
                    figures, failure = self.resources(launch, media.STARTUP_SECONDS)
                for cell, (i, _) in zip(cells[name], picks):
                    if failure:
                        cell.fail(failure)
                    elif run > 0:
                        cell.add(figures[i])
        print_table(
            "The player program on a %d s WAV, from process start to its own exit: "
            "median (min-max) of %d runs after one warm-up run" % (media.STARTUP_SECONDS, self.args.latency_runs),
            ["wall: from starting the process to reaping it; peak RSS and CPU (user + sys) of that process (wait4).",
             "Tunora runs on a real X display (Xvfb, QT_QPA_PLATFORM=xcb) and shows its bar; the others show nothing.",
             *(f"{p}: {players.describe(p, 'play')}" for p in lineup)],
            columns,
            [(r, [c.text(f) for c, (_, f) in zip(cells[r], picks)]) for r in order])

    # ---- 7. the player program: CPU while a file plays
    def steady_cpu(self, launch):
        """([CPU s per s, X server CPU s per s or None], failure text or None)
        over POLL_SECONDS of playing, from SETTLE after the first sound."""
        with fresh_monitor(self.args.sink) as mon:
            before = mon.frame_count()
            proc = start(launch)
            if mon.wait_sound(before, SOUND_TIMEOUT, gone=lambda: proc.poll() is not None) is None:
                failure = no_sound(proc)
                stop(proc)
                return [], failure
            time.sleep(SETTLE)
            began, cpu_before, display_before = time.monotonic(), cpu_seconds(proc.pid), self.display_cpu()
            time.sleep(media.POLL_SECONDS)
            # Read before poll(): an ended process stays readable until reaped.
            cpu_after, display_after, wall = cpu_seconds(proc.pid), self.display_cpu(), time.monotonic() - began
            playing = proc.poll() is None
            stop(proc)
        if not playing:
            return [], f"ended within the {media.POLL_SECONDS} s"
        display = (display_after - display_before) / wall if display_before is not None else None
        return [(cpu_after - cpu_before) / wall, display], None

    def poll(self):
        shown, hidden = "tunora, ShowSlider=1", "tunora, ShowSlider=0 (no poll)"
        lineup = (shown, hidden, players.FFPLAY, players.MPV)
        slider = {shown: True, hidden: False}
        order = self.names(lineup, slider)
        columns = ["CPU s/s", "Xvfb CPU s/s"]
        cells = {r: [Cell() for _ in columns] for r in order}
        for run in range(self.args.runs):
            for row, build, name in self.entrants(lineup, slider, run):
                player = players.TUNORA_APP if row in slider else row
                with tempfile.TemporaryDirectory(prefix="tunora-bench-") as config:
                    launch = self.app_launch(player, build, self.files["long WAV"], config, slider.get(row))
                    figures, failure = self.steady_cpu(launch)
                record(cells[name], figures, failure)
        print_table(
            "CPU while a %d s WAV plays, seconds per wall second over %d s: median (min-max) of %d runs"
            % (media.POLL_SECONDS + 5, media.POLL_SECONDS, self.args.runs),
            [f"Counted from {SETTLE} s after the first sound on the null sink, user + sys of the player",
             "process (/proc/PID/stat, 10 ms ticks: about +-0.001 s/s), and of the X server meanwhile.",
             "Tunora runs on a real X display (Xvfb, QT_QPA_PLATFORM=xcb); with ShowSlider=1 its bar shows the",
             "slider and the poll moves it; ShowSlider=0 turns the poll off, so the difference is the poll's share.",
             f"{players.TUNORA_APP}: {players.describe(players.TUNORA_APP, 'play')}",
             *(f"{p}: {players.describe(p, 'play')}" for p in (players.FFPLAY, players.MPV))],
            columns,
            [(r, [c.text(lambda v: f"{v:.3f}") for c in cells[r]]) for r in order])


def versions():
    def first_line(argv):
        try:
            out = subprocess.run(argv, capture_output=True, text=True, timeout=10).stdout
            return out.splitlines()[0] if out else "?"
        except (OSError, subprocess.TimeoutExpired):
            return "not installed"
    return [first_line(["gst-launch-1.0", "--version"]), first_line(["ffplay", "-version"]),
            first_line(["mpv", "--version"])]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("group", nargs="?", choices=GROUPS, default="media",
                        help="the media device's measurements, or the player program's")
    parser.add_argument("--bench", required=True, help="the tunora_bench program")
    parser.add_argument("--tunora", required=True, help="the player program")
    parser.add_argument("--media", required=True, help="folder for the media made at run time")
    parser.add_argument("--sink", default=os.environ.get("TUNORA_SINK", "tunora_null"))
    parser.add_argument("--display", default=os.environ.get("TEST_DISPLAY", ""))
    parser.add_argument("--xvfb-pid", type=int, help="the X server on --display, to count its CPU")
    parser.add_argument("--runs", type=int, default=3, help="runs per CPU figure")
    parser.add_argument("--seam-runs", type=int, default=5, help="looping runs per player and file for the seams")
    parser.add_argument("--soak-seconds", type=float, default=1800, help="how long the loop soak lasts")
    parser.add_argument("--cycles", type=int, default=1000, help="open/close cycles per format")
    parser.add_argument("--latency-runs", type=int, default=5, help="runs per latency figure (quick ones)")
    parser.add_argument("--only", choices=[m for g in GROUPS.values() for m in g], action="append")
    parser.add_argument("--beside", nargs=3, action="append", metavar=("LABEL", "BENCH", "TUNORA"),
                        help="another build of Tunora, run beside the first in each run of "
                             f"{', '.join(COMPARED)}; its rows are marked [LABEL]")
    parser.add_argument("--label", default="this", help="marks the first build's rows when --beside is given")
    args = parser.parse_args()
    sections = args.only or GROUPS[args.group]
    if args.beside and not set(sections) <= set(COMPARED):
        parser.error(f"--beside needs --only with some of {', '.join(COMPARED)}")

    began = time.monotonic()
    files = media.make_all(args.media)
    print(f"Tunora {args.group} benchmarks; players: " + "; ".join(versions()))
    # Other work on the machine moves the figures: say how busy it was.
    print(f"{os.cpu_count()} CPUs, load average {os.getloadavg()[0]:.2f} at the start")
    bench = Bench(args, files)
    if len(bench.builds) > 1:
        for build in bench.builds:
            print(f"[{build.label}]: {build.bench}, {build.tunora}")
    try:
        for name in sections:
            getattr(bench, name)()
            sys.stdout.flush()
        if bench.soak_run:
            bench.finish_soak()
    finally:
        if bench.soak_run:
            bench.soak_run.close()
    print(f"\n(all measurements took {time.monotonic() - began:.0f} s; load average {os.getloadavg()[0]:.2f} at the end)")


if __name__ == "__main__":
    main()
