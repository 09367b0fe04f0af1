"""What every table does with the players: who starts in which run (one or
more builds of Tunora beside the other players), and the two measurements
most tables are made of: the time from a process's start to its first sound,
and what one play-through of a file costs."""
import collections
import os
import subprocess
import tempfile
import time
from collections import namedtuple

import procs
from report import Cell, record

OPEN_ROW = "Tunora, Open() -> sound"
PLAY_ROW = "Tunora, Open() -> playing"
# The figures of one play-through (Runs.resources), by index.
CPU, DISPLAY, RSS, WALL, PAINTED, CPU_AND_DISPLAY = range(6)

# One build of Tunora: its label in the rows, its bench program and its player program.
Build = namedtuple("Build", "label bench tunora")


class Runs:
    def __init__(self, args, files):
        self.args = args
        self.files = files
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

    # ---- from the process's start to its first sound
    def time_to_sound(self, player, launch):
        """({row: ms}, failure text or None) for one start of `launch`."""
        with procs.fresh_monitor(self.args.sink) as mon:
            before = mon.frame_count()
            started = time.monotonic_ns()
            proc = procs.start(launch, stdout=subprocess.PIPE)
            frame = mon.wait_sound(before, procs.SOUND_TIMEOUT, gone=lambda: proc.poll() is not None)
            failure = procs.no_sound(proc) if frame is None else None
            procs.stop(proc)
            output = proc.stdout.read()
            if failure:
                return {}, failure
            sound = mon.time_of(frame)
        figures = {player: (sound - started) / 1e6}
        opened, playing = procs.reported(output, "open"), procs.reported(output, "playing")
        if opened:
            figures[OPEN_ROW] = (sound - opened) / 1e6
        if opened and playing:
            figures[PLAY_ROW] = (playing - opened) / 1e6
        return figures, None

    def sound_cells(self, lineup, ours, columns, launch_for):
        """{row name: {column: Cell of ms}}: time_to_sound of each of `lineup`
        in each column, over latency_runs runs after a warm-up run. Besides
        each player's own row, Tunora's bench program fills OPEN_ROW and
        PLAY_ROW. launch_for(player, build, column, config folder) -> Launch."""
        cells = collections.defaultdict(lambda: {c: Cell() for c in columns})
        for column in columns:
            for run in range(self.args.latency_runs + 1):  # the first run of each warms caches
                for player, build, name in self.entrants(lineup, ours, run):
                    with tempfile.TemporaryDirectory(prefix="tunora-bench-") as config:
                        figures, failure = self.time_to_sound(player, launch_for(player, build, column, config))
                    if failure:
                        cells[name][column].fail(failure)
                    elif run > 0:
                        for row, value in figures.items():
                            cells[name if row == player else self.row_name(row, build)][column].add(value)
        return cells

    # ---- one play-through of a file, to the player's own exit
    def display_cpu(self):
        """CPU seconds the X server has used so far (None if unknown): the
        others draw through it, so its share of their work is shown too."""
        return procs.cpu_seconds(self.args.xvfb_pid) if self.args.xvfb_pid else None

    def resources(self, launch, seconds):
        """(figures by CPU, DISPLAY, ... index, failure text or None) of one
        play-through of a `seconds` file: CPU s and peak RSS MiB of the
        process, X server CPU s meanwhile, wall s, paints reported or None."""
        began, display_before = time.monotonic(), self.display_cpu()
        proc = procs.start(launch, stdout=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - began
        painted = procs.reported(proc.stdout.read(), "painted")
        if proc.returncode != 0:
            return [], f"failed (exit {proc.returncode})"
        if wall < 0.9 * seconds:
            return [], f"ended after {wall:.1f} s"
        cpu = usage.ru_utime + usage.ru_stime
        display = self.display_cpu() - display_before if display_before is not None else None
        return [cpu, display, usage.ru_maxrss / 1024, wall, painted,
                cpu + display if display is not None else None], None

    def play_through(self, lineup, ours, launch_for, seconds, runs, warm_up=0, busy=0):
        """{row name: [Cell per figure of resources()]} over `runs` play-throughs
        of a `seconds` file by each of `lineup`, after `warm_up` runs whose
        figures are left out (their failures are not), with `busy` busy
        loops beside each. launch_for(player, build, config folder) -> Launch."""
        cells = {name: [Cell() for _ in range(CPU_AND_DISPLAY + 1)] for name in self.names(lineup, ours)}
        for run in range(warm_up + runs):
            for player, build, name in self.entrants(lineup, ours, run):
                with tempfile.TemporaryDirectory(prefix="tunora-bench-") as config, procs.busy_loops(busy):
                    figures, failure = self.resources(launch_for(player, build, config), seconds)
                if failure or run >= warm_up:
                    record(cells[name], figures, failure)
        return cells
