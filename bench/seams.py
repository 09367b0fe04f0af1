"""Finds the seams of a looping tone in a recording of the monitor.

The tone sounds without a pause for one play-through of the file, so each
seam is expected one file length after the previous restart. A gap is the
longest silent run that starts near that point. What a pass is shorter than
the file was lost (clipped from its start or its end); a pass that runs into
the next without silence has no seam to measure from and counts as whole. A click is a
sample-to-sample step larger than the tone itself ever makes (its steepest
step, measured in the middle of the first play-through).
"""
from dataclasses import dataclass

import numpy as np

from monitor import RATE, SOUND_LEVEL

EARLY = int(0.25 * RATE)  # a seam may start this much before its due point
LATE = int(0.1 * RATE)    # ... or this much after (a synthesiser's release)
STEP_SPAN = int(0.005 * RATE)  # where a click of the seam would be
CLICK_RATIO = 1.5         # a step this much larger than the tone's own is a click
# Shorter quiet runs are the waveform passing through zero, not a gap.
MIN_GAP = int(0.00025 * RATE)


@dataclass
class Seam:
    gap_ms: float
    lost_ms: float  # the file's length less the pass that ends here
    step_ratio: float  # largest step around the seam / the tone's largest step

    @property
    def click(self):
        return self.step_ratio > CLICK_RATIO


def _quiet_runs(mask):
    """(start, length) of every run of True in `mask`."""
    padded = np.concatenate(([False], mask, [False])).astype(np.int8)
    edges = np.flatnonzero(np.diff(padded))
    return zip(edges[0::2].tolist(), (edges[1::2] - edges[0::2]).tolist())


def _gap_at(levels, lo, hi):
    """(start, length) of the longest silence that starts in [lo, hi), or
    None when the silence runs to the end of the recording (the player ended)."""
    best = (lo, 0)
    for start, length in _quiet_runs(levels[lo:] <= SOUND_LEVEL):
        if start >= hi - lo:
            break
        if length > best[1]:
            best = (lo + start, length)
    if best[0] + best[1] >= levels.size:
        return None
    return best


def find(levels, signal, first_sound, period, count):
    """Up to `count` seams after `first_sound` (a frame index) for a file of
    `period` frames; stops where the recording ends before a seam is over."""
    steady = signal[first_sound + period // 5: first_sound + 4 * period // 5]
    tone_step = max(int(np.abs(np.diff(steady)).max()), 1) if steady.size > 1 else 1
    seams = []
    start = first_sound
    for _ in range(count):
        due = start + period
        if due + LATE >= levels.size:
            break
        gap = _gap_at(levels, due - EARLY, due + LATE)
        if gap is None:
            break
        gap_start, gap_length = gap if gap[1] >= MIN_GAP else (due, 0)
        restart = gap_start + gap_length
        around = signal[gap_start - STEP_SPAN: restart + STEP_SPAN]
        step = int(np.abs(np.diff(around)).max())
        seams.append(Seam(1000.0 * gap_length / RATE, 1000.0 * (due - gap_start) / RATE, step / tone_step))
        start = restart
    return seams
