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

import media
import players
import seams
from monitor import RATE, Monitor
from report import Cell, ms, print_table, record

OPEN_FORMATS = ("WAV", "MIDI", "AVI", "MPEG", "MOV")
PICTURE_FORMATS = {"AVI", "MPEG", "MOV"}
SOUND_TIMEOUT = 8.0  # seconds a player gets to make a sound
SEAMS_PER_RUN = 3
SETTLE = 0.5  # seconds after the first sound before the bar's CPU is counted
GROUPS = {"media": ("latency", "cpu", "seam"), "player": ("startup", "poll")}
OPEN_ROW = "Tunora, Open() -> sound"
PLAY_ROW = "Tunora, Open() -> playing"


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


class Bench:
    def __init__(self, args, files):
        self.args = args
        self.files = files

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
        order = (players.TUNORA, OPEN_ROW, PLAY_ROW, *players.ALL[1:])
        rows = {r: {f: Cell() for f in OPEN_FORMATS} for r in order}
        for fmt in OPEN_FORMATS:
            picture = fmt in PICTURE_FORMATS
            for run in range(self.args.latency_runs + 1):  # the first run of each warms caches
                for player in players.ALL:
                    launch = players.play(player, self.files[fmt], self.args.bench, self.args.display, picture)
                    figures, failure = self.time_to_sound(player, launch)
                    if failure:
                        rows[player][fmt].fail(failure)
                    elif run > 0:
                        for row, value in figures.items():
                            rows[row][fmt].add(value)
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
        cells = {p: [Cell() for _ in columns] for p in players.ALL}
        painted = Cell()
        for _ in range(self.args.runs):
            for player in players.ALL:
                launch = players.play(player, self.files["cpu video"], self.args.bench, self.args.display, True)
                figures, failure = self.resources(launch)
                if player == players.TUNORA and not failure and figures[-1] is not None:
                    painted.add(figures[-1])
                record(cells[player], figures, failure)
        print_table(
            "CPU and memory to play a %d s 640x480 video (MJPEG + PCM AVI, %d fps) to its end: "
            "median (min-max) of %d runs" % (media.CPU_VIDEO_SECONDS, media.FPS, self.args.runs),
            ["CPU = user + sys seconds of the player process (wait4); peak RSS of that process.",
             "Tunora draws every frame into a 640x480 panel on Qt's offscreen platform; the others draw",
             "into a window on Xvfb with a software path: 'Xvfb CPU s' is what the X server spent meanwhile.",
             "Sound plays to the null sink for all. Tunora's panel was painted %s times (the file has %d frames)."
             % (painted.text(lambda v: f"{v:.0f}"), media.FPS * media.CPU_VIDEO_SECONDS),
             *(f"{p}: {players.describe(p, 'play')}" for p in players.ALL)],
            columns,
            [(p, [c.text(f) for c, f in zip(cells[p], formats)]) for p in players.ALL])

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

    def seam(self):
        kinds = ("loop WAV", "loop MIDI")
        loopers = (players.TUNORA, players.FFPLAY, players.MPV)
        gaps = {(p, k): Cell() for p in players.ALL for k in kinds}
        losses = {(p, k): Cell() for p in players.ALL for k in kinds}
        found = {(p, k): [] for p in players.ALL for k in kinds}
        period = media.LOOP_SECONDS * RATE
        for kind in kinds:
            for _ in range(self.args.runs):
                for player in loopers:
                    launch = players.loop(player, self.files[kind], self.args.bench, self.args.display,
                                          (SEAMS_PER_RUN + 2) * media.LOOP_SECONDS)
                    result = self.loop_seams(launch, period)
                    if isinstance(result, str):
                        gaps[player, kind].fail(result)
                        continue
                    for s in result:
                        gaps[player, kind].add(s.gap_ms)
                        losses[player, kind].add(s.lost_ms)
                    found[player, kind] += result
            for player in set(players.ALL) - set(loopers):
                gaps[player, kind].fail("has no loop")

        def clicks(player, kind):
            got = found[player, kind]
            if not got:
                return "-"
            return f"{sum(s.click for s in got)}/{len(got)} ({max(s.step_ratio for s in got):.1f}x)"

        print_table(
            "Loop seam of a %d s tone, ms: median (min-max) over %d seams per run x %d runs"
            % (media.LOOP_SECONDS, SEAMS_PER_RUN, self.args.runs),
            ["Recorded on the null sink's monitor. gap: the silence where the restart is due (silent runs",
             f"under {1000 * seams.MIN_GAP / RATE:.2f} ms count as 0). lost: the file's length less the sound of the pass",
             "before the seam (clipped from its start or end; negative: a synthesiser's release ran on).",
             f"clicks: seams with a sample step over {seams.CLICK_RATIO}x the tone's own steepest step, and the largest.",
             "Goal for Tunora: a gap of at most 5 ms and no click.",
             *(f"{p}: {players.describe(p, 'loop')}" for p in players.ALL)],
            ["WAV gap", "WAV lost", "WAV clicks", "MIDI gap", "MIDI lost", "MIDI clicks"],
            [(p, [cell for k in kinds for cell in (gaps[p, k].text(ms), losses[p, k].text(ms), clicks(p, k))])
             for p in players.ALL])
        for kind in kinds:
            cell, got = gaps[players.TUNORA, kind], found[players.TUNORA, kind]
            if cell.values:
                worst = max(cell.values)
                verdict = "meets" if worst <= 5 and not any(s.click for s in got) else "misses"
                print(f"   Tunora, {kind[5:]}: worst gap {ms(worst)} ms, up to {ms(max(losses[players.TUNORA, kind].values))} "
                      f"ms lost, {sum(s.click for s in got)}/{len(got)} seams click: {verdict} the goal")


    # ---- 4. the player program: start to exit on a short file
    def app_launch(self, player, path, config_home, show_slider=None):
        if player == players.TUNORA_APP:
            return players.tunora_app(self.args.tunora, path, self.args.display, config_home, show_slider)
        return players.play(player, path, self.args.bench, self.args.display, False)

    def startup(self):
        order = (players.TUNORA_APP, players.FFPLAY, players.MPV)
        columns = ["wall s", "peak RSS MiB", "CPU s"]
        picks = [(3, lambda v: f"{v:.2f}"), (2, lambda v: f"{v:.1f}"), (0, lambda v: f"{v:.2f}")]
        cells = {p: [Cell() for _ in columns] for p in order}
        for run in range(self.args.latency_runs + 1):  # the first run warms caches
            for player in order:
                with tempfile.TemporaryDirectory(prefix="tunora-bench-") as config:
                    launch = self.app_launch(player, self.files["startup WAV"], config)
                    figures, failure = self.resources(launch, media.STARTUP_SECONDS)
                for cell, (i, _) in zip(cells[player], picks):
                    if failure:
                        cell.fail(failure)
                    elif run > 0:
                        cell.add(figures[i])
        print_table(
            "The player program on a %d s WAV, from process start to its own exit: "
            "median (min-max) of %d runs after one warm-up run" % (media.STARTUP_SECONDS, self.args.latency_runs),
            ["wall: from starting the process to reaping it; peak RSS and CPU (user + sys) of that process (wait4).",
             "Tunora runs on a real X display (Xvfb, QT_QPA_PLATFORM=xcb) and shows its bar; the others show nothing.",
             *(f"{p}: {players.describe(p, 'play')}" for p in order)],
            columns,
            [(p, [c.text(f) for c, (_, f) in zip(cells[p], picks)]) for p in order])

    # ---- 5. the player program: CPU while a file plays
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
        order = (shown, hidden, players.FFPLAY, players.MPV)
        slider = {shown: True, hidden: False}
        columns = ["CPU s/s", "Xvfb CPU s/s"]
        cells = {r: [Cell() for _ in columns] for r in order}
        for _ in range(self.args.runs):
            for row in order:
                player = players.TUNORA_APP if row in slider else row
                with tempfile.TemporaryDirectory(prefix="tunora-bench-") as config:
                    launch = self.app_launch(player, self.files["long WAV"], config, slider.get(row))
                    figures, failure = self.steady_cpu(launch)
                record(cells[row], figures, failure)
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
    parser.add_argument("--runs", type=int, default=3, help="runs per figure of CPU and loop seams")
    parser.add_argument("--latency-runs", type=int, default=5, help="runs per latency figure (quick ones)")
    parser.add_argument("--only", choices=[m for g in GROUPS.values() for m in g], action="append")
    args = parser.parse_args()

    began = time.monotonic()
    files = media.make_all(args.media)
    print(f"Tunora {args.group} benchmarks; players: " + "; ".join(versions()))
    # Other work on the machine moves the figures: say how busy it was.
    print(f"{os.cpu_count()} CPUs, load average {os.getloadavg()[0]:.2f} at the start")
    bench = Bench(args, files)
    for name in args.only or GROUPS[args.group]:
        getattr(bench, name)()
        sys.stdout.flush()
    print(f"\n(all measurements took {time.monotonic() - began:.0f} s; load average {os.getloadavg()[0]:.2f} at the end)")


if __name__ == "__main__":
    main()
