"""Finds the seams of a looping tone in a recording of the monitor.

The tone sounds without a pause for one play-through of the file, so each
seam is expected one file length after the previous restart. A gap is the
longest silent run that starts near that point. What a pass is shorter than
the file was lost (clipped from its start or its end); a pass that runs into
the next without silence has no seam to measure from and counts as whole.

A click is a sample-to-sample step at the seam far larger than the signal's
own steepest step near it (within REFERENCE either side, outside the seam's
own few milliseconds): measured there rather than once for the whole
recording, because a synthesiser's passes need not all be equally loud.
"""
from dataclasses import dataclass

import numpy as np

from monitor import RATE, SOUND_LEVEL

EARLY = int(0.25 * RATE)  # a seam may start this much before its due point
LATE = int(0.1 * RATE)    # ... or this much after (a synthesiser's release)
STEP_SPAN = int(0.005 * RATE)  # where a click of the seam would be
REFERENCE = int(0.05 * RATE)   # where the signal's own steps are measured, either side
CLICK_RATIO = 1.5         # a step this much larger than the signal's own is a click
# Shorter quiet runs are the waveform passing through zero, not a gap.
MIN_GAP = int(0.00025 * RATE)


@dataclass
class Seam:
    gap_ms: float
    lost_ms: float  # the file's length less the pass that ends here
    step_ratio: float  # largest step at the seam / the signal's largest step near it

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


def _largest_step(samples):
    return int(np.abs(np.diff(samples)).max()) if samples.size > 1 else 0


def step_ratio(signal, gap_start, restart):
    """The largest step within STEP_SPAN of the seam (the silence from
    `gap_start` to `restart`) over the largest step of the signal within
    REFERENCE before and after that."""
    at_seam = _largest_step(signal[max(gap_start - STEP_SPAN, 0): restart + STEP_SPAN])
    before = signal[max(gap_start - REFERENCE, 0): max(gap_start - STEP_SPAN, 0)]
    after = signal[restart + STEP_SPAN: restart + REFERENCE]
    return at_seam / max(_largest_step(before), _largest_step(after), 1)


def find(levels, signal, first_sound, period, count):
    """Up to `count` seams after `first_sound` (a frame index) for a file of
    `period` frames, the first seam first; stops where the recording ends
    before a seam is over."""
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
        seams.append(Seam(1000.0 * gap_length / RATE, 1000.0 * (due - gap_start) / RATE,
                          step_ratio(signal, gap_start, restart)))
        start = restart
    return seams
