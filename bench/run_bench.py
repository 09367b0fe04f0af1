#!/usr/bin/python3
"""Runs the benchmarks and prints one table per measurement, Tunora beside
gst-launch-1.0 playbin, ffplay and mpv on the same files in the same run:
the media device's ("media", the default) or the player program's
("player", in program_tables.py). scripts/bench sets up the sound server and
display and calls this."""
import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import media
import players
import procs
import seams
import soak
from monitor import RATE
from program_tables import ProgramTables
from report import Cell, ms, print_table
from runs import CPU, DISPLAY, OPEN_ROW, PAINTED, PLAY_ROW, RSS, WALL

OPEN_FORMATS = ("WAV", "MIDI", "AVI", "MPEG", "MOV")
PICTURE_FORMATS = {"AVI", "MPEG", "MOV"}
# Every kind of file the player plays, opened and closed over and over.
CYCLE_FORMATS = (*OPEN_FORMATS, "MP3", "Ogg", "FLAC")
SEAMS_PER_RUN = 4  # the first and three later ones
GROUPS = {"media": ("latency", "cpu", "seam", "soak", "cycles"),
          "player": ("startup", "first_sound", "poll", "hd", "hd_load", "halted")}
LOOPERS = (players.TUNORA, players.FFPLAY, players.MPV)
SEAM_KINDS = ("first seam", "later seams")
SOAK_FILES = ("loop WAV", "loop MIDI")
SOAK_NEIGHBOURS = (players.FFPLAY, players.MPV)  # on the WAV: neither plays MIDI
SOAK_SINK = "tunora_soak"
CYCLE_TIMEOUT = 2.0  # seconds a cycle may take at most, however busy the machine
# Sections that can run a second build of Tunora beside the first (--beside).
COMPARED = ("latency", "cpu", "cycles", *GROUPS["player"])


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
                self.procs[player, kind] = procs.start(on_soak_sink(launch), stdout=out)
            for kind in SOAK_FILES:
                launch = players.tunora_app(args.tunora, files[kind], args.display,
                                            Path(self.configs.name, kind[5:]), loop=True)
                self.procs[players.TUNORA_APP, kind] = procs.start(on_soak_sink(launch))
            for player in SOAK_NEIGHBOURS:
                launch = players.loop(player, files["loop WAV"], args.bench, args.display, self.seconds)
                self.procs[player, "loop WAV"] = procs.start(on_soak_sink(launch))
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
            usage, ended = procs.reap(proc, time.monotonic() + (30 if ends_itself else 0))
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
                procs.reap(proc, time.monotonic())
        procs.stop(self.recorder)
        subprocess.run(["pactl", "unload-module", self.module], capture_output=True)
        for out in self.outputs.values():
            out.close()
        self.configs.cleanup()


class Bench(ProgramTables):
    """The media device's tables; the player program's come from ProgramTables."""

    def __init__(self, args, files):
        super().__init__(args, files)
        self.soak_run = None

    # ---- 1. open-to-playing latency
    def latency(self):
        ours = (players.TUNORA, OPEN_ROW, PLAY_ROW)
        cells = self.sound_cells(players.ALL, ours, OPEN_FORMATS, lambda player, build, fmt, _: players.play(
            player, self.files[fmt], build.bench, self.args.display, fmt in PICTURE_FORMATS))
        print_table(
            "Open-to-playing latency, ms: median (min-max) of %d runs after one warm-up run" % self.args.latency_runs,
            ["Player rows: from the moment the process is started to the first non-silent sample",
             "(|x| > -66 dBFS) rendered on the null sink, seen on its monitor (parec, 5 ms fragments).",
             f"'{OPEN_ROW}': the same sound, timed from the MediaPlayer::Open() call in that process;",
             f"'{PLAY_ROW}': until Play() had returned (mode mpPlaying).",
             "Video files are shown: Tunora in an offscreen panel, the others in a window on Xvfb.",
             *(f"{p}: {players.describe(p, 'play')}" for p in players.ALL)],
            list(OPEN_FORMATS),
            [(r, [cells[r][f].text(ms) for f in OPEN_FORMATS]) for r in self.names((*ours, *players.ALL[1:]), ours)])

    # ---- 2. CPU and memory for a 10 s video
    def cpu(self):
        columns = ["CPU s", "Xvfb CPU s", "peak RSS MiB", "wall s"]
        picks = [(CPU, lambda v: f"{v:.2f}"), (DISPLAY, lambda v: f"{v:.2f}"), (RSS, lambda v: f"{v:.1f}"),
                 (WALL, lambda v: f"{v:.1f}")]
        ours = (players.TUNORA,)
        cells = self.play_through(players.ALL, ours, lambda player, build, _: players.play(
            player, self.files["cpu video"], build.bench, self.args.display, True),
            media.CPU_VIDEO_SECONDS, self.args.runs)
        painted = [cells[self.row_name(players.TUNORA, b)][PAINTED].text(lambda v: f"{v:.0f}") for b in self.builds]
        print_table(
            "CPU and memory to play a %d s 640x480 video (MJPEG + PCM AVI, %d fps) to its end: "
            "median (min-max) of %d runs" % (media.CPU_VIDEO_SECONDS, media.FPS, self.args.runs),
            ["CPU = user + sys seconds of the player process (wait4); peak RSS of that process.",
             "Tunora draws every frame into a 640x480 panel on Qt's offscreen platform; the others draw",
             "into a window on Xvfb with a software path: 'Xvfb CPU s' is what the X server spent meanwhile.",
             "Sound plays to the null sink for all. Tunora's panel was painted %s times (the file has %d frames)."
             % (", ".join(self.row_name(p, b) for p, b in zip(painted, self.builds)),
                media.FPS * media.CPU_VIDEO_SECONDS),
             *(f"{p}: {players.describe(p, 'play')}" for p in players.ALL)],
            columns,
            [(r, [cells[r][i].text(f) for i, f in picks]) for r in self.names(players.ALL, ours)])

    # ---- 3. the loop seam
    def loop_seams(self, launch, period):
        """The seams of one looping run, or a failure text."""
        seconds = (SEAMS_PER_RUN + 1) * media.LOOP_SECONDS + 0.2
        with procs.fresh_monitor(self.args.sink) as mon:
            before = mon.frame_count()
            proc = procs.start(launch)
            first = mon.wait_sound(before, procs.SOUND_TIMEOUT, gone=lambda: proc.poll() is not None)
            if first is None:
                failure = procs.no_sound(proc)
                procs.stop(proc)
                return failure
            deadline = time.monotonic() + seconds + 2
            while mon.frame_count() < first + seconds * RATE and proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.02)
            procs.stop(proc)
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
        columns = ["RSS 10th MiB", f"RSS {n}th MiB", "growth MiB", "KiB/1000 cycles", "wall s"]
        rows = []
        for i, fmt in enumerate(CYCLE_FORMATS):
            for _, build, name in self.entrants((f"Tunora, {fmt}",), (f"Tunora, {fmt}",), i):
                rows.append((name, self.cycle_cells(build, fmt, n)))
        print_table(
            f"Open/close cycles: the resident size after the 10th and the {n}th of {n} cycles, one run per format",
            [f"tunora_bench cycles FILE {n}: Open, Play, 100 ms of playing, a seek to the middle, Close, {n} times",
             "in one process (video in an offscreen panel); RSS from /proc/self/status after each counted cycle.",
             "KiB/1000 cycles: the growth over the cycles after the 10th, per 1000 of them. The other players have",
             f"no such interface. The files play {media.OPEN_SECONDS} s: "
             + ", ".join(f"{fmt} {media.FILES[fmt][0]}" for fmt in CYCLE_FORMATS) + " (bench/media.py)."],
            columns, rows)

    def cycle_cells(self, build, fmt, n):
        env = {**players.Launch([]).environment(), "DISPLAY": self.args.display, "QT_QPA_PLATFORM": "offscreen"}
        began = time.monotonic()
        try:
            done = subprocess.run([build.bench, "cycles", str(self.files[fmt]), str(n)], env=env,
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
                f"{1000 * growth / max(n - 10, 1):+.0f}", f"{wall:.0f}"]

def load():
    """The load averages over 1, 5 and 15 minutes."""
    return "/".join(f"{v:.2f}" for v in os.getloadavg())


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
    print(f"Tunora benchmarks ({', '.join(sections)}); players: " + "; ".join(versions()))
    # Other work on the machine moves the figures: say how busy it was.
    print(f"{os.cpu_count()} CPUs, load average {load()} at the start")
    bench = Bench(args, media.Media(args.media))
    if len(bench.builds) > 1:
        for build in bench.builds:
            print(f"[{build.label}]: {build.bench}, {build.tunora}")
    try:
        with procs.private_bus():
            for name in sections:
                load_before, section_began = load(), time.monotonic()
                getattr(bench, name)()
                if name != "soak":  # its table comes at the end
                    print(f"   (load average {load_before} at the start of this table, {load()} at its end; "
                          f"{time.monotonic() - section_began:.0f} s)")
                sys.stdout.flush()
            if bench.soak_run:
                bench.finish_soak()
    finally:
        if bench.soak_run:
            bench.soak_run.close()
    print(f"\n(all measurements took {time.monotonic() - began:.0f} s; load average {load()} at the end)")

if __name__ == "__main__":
    main()
