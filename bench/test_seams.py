"""The seam finder on recordings built sample by sample, where every gap,
loss and click is known. scripts/bench runs this before measuring:
python3 -m unittest discover -s bench"""
import unittest

import numpy as np

import seams
from monitor import RATE

PERIOD = RATE  # a 1 s file
TONE = np.round(4096 * np.sin(2 * np.pi * np.arange(PERIOD) / 100)).astype(np.int32)
QUIET = TONE // 16  # a pass a synthesiser plays softer: its own steps are 1/16 of the tone's
LEAD = 2000  # silence before the first pass


def recording(*passes):
    """Silence, then each pass (samples) followed by its gap (frames of
    silence), then a long tone so the last seam is covered."""
    parts = [np.zeros(LEAD, np.int32)]
    for samples, gap in passes:
        parts += [samples, np.zeros(gap, np.int32)]
    parts.append(np.tile(TONE, 2))
    signal = np.concatenate(parts)
    return np.abs(signal), signal


def first_sound(levels):
    return int(np.flatnonzero(levels > seams.SOUND_LEVEL)[0])


class SeamFinder(unittest.TestCase):
    CASES = [
        # name, passes, expected (gap ms, lost ms, click) per seam
        ("seamless", [(TONE, 0), (TONE, 0)], [(0, 0, False), (0, 0, False)]),
        ("silence between whole passes", [(TONE, 132), (TONE, 441)], [(3.0, 0, False), (10.0, 0, False)]),
        ("restart clipped by 275 samples", [(TONE, 132), (TONE[275:], 132)], [(3.0, 0, True), (3.0, 6.2, False)]),
        ("end cut off mid-period", [(TONE[:-442], 200), (TONE, 0)], [(4.5, 10.0, True), (0, 0, False)]),
        ("gap shorter than a zero crossing", [(TONE, 5), (TONE, 0)], [(0, 0, False), (0, 0, False)]),
        # A click is judged against the signal near its seam, not against the first pass.
        ("soft pass, then loud ones, seamless", [(QUIET, 0), (TONE, 0)], [(0, 0, False), (0, 0, False)]),
        ("soft passes, the second clipped", [(TONE, 0), (QUIET, 132), (QUIET[275:], 132)],
         [(0, 0, False), (3.0, 0, True), (3.0, 6.2, False)]),
    ]

    def test_cases(self):
        for name, passes, expected in self.CASES:
            with self.subTest(name):
                levels, signal = recording(*passes)
                found = seams.find(levels, signal, first_sound(levels), PERIOD, len(expected))
                self.assertEqual(len(found), len(expected))
                for seam, (gap, lost, click) in zip(found, expected):
                    self.assertAlmostEqual(seam.gap_ms, gap, delta=0.1)
                    self.assertAlmostEqual(seam.lost_ms, lost, delta=0.1)
                    self.assertEqual(seam.click, click)

    def test_stops_where_the_player_stopped(self):
        levels, signal = recording((TONE, 0))
        levels, signal = levels[:LEAD + PERIOD + PERIOD // 2], signal[:LEAD + PERIOD + PERIOD // 2]
        stopped = np.concatenate((levels, np.zeros(RATE, np.int32)))
        found = seams.find(stopped, np.concatenate((signal, np.zeros(RATE, np.int32))),
                           first_sound(levels), PERIOD, 3)
        self.assertEqual(len(found), 1)  # the silence after it is the end, not a seam


if __name__ == "__main__":
    unittest.main()
