"""The loop soak's figures on end reports and memory samples built by hand,
where every answer is known. scripts/bench runs this before measuring:
python3 -m unittest discover -s bench"""
import subprocess
import unittest

import soak

S = 1_000_000_000  # ns
PLAYING = 5 * S
START = 80_000_000  # the first sound comes this long after Play


def ends(count, interval_ns=S, skip=(), late=None, start=START):
    """End reports of `count` passes: one every `interval_ns` after the
    first sound (`start` after Play returned); passes in `skip` report no end; `late` = (pass, ns) delays
    that pass's end and every later one."""
    out, delay = [], 0
    for n in range(1, count + 1):
        if late and n == late[0]:
            delay = late[1]
        if n not in skip:
            out.append(PLAYING + start + n * interval_ns + delay)
    return out


class Restarts(unittest.TestCase):
    CASES = [
        # name, end reports, expected (first end ms, passes, missed, late, extra ms, worst ms)
        ("every pass on time", ends(600), (80, 600, 0, 0, 0.0, 0.0)),
        ("one end never reported", ends(600, skip={300}), (80, 599, 1, 1, 1000 / 598, 1000.0)),
        ("the first end never reported: seen in its delay", ends(600, skip={1}), (1080, 599, 0, 0, 0.0, 0.0)),
        ("one restart 150 ms late", ends(600, late=(200, 150_000_000)), (80, 600, 0, 1, 150 / 599, 150.0)),
        ("one restart 90 ms late: within the bound", ends(600, late=(200, 90_000_000)), (80, 600, 0, 0, 90 / 599, 90.0)),
        ("three ends never reported, two in a row", ends(600, skip={100, 300, 301}),
         (80, 597, 3, 2, 3000 / 596, 2000.0)),
        ("one end reported twice: not a pass gained", sorted(ends(600) + [ends(600)[299] + 1_000_000]),
         (80, 601, 0, 0, -1000 / 600, 0.0)),
        ("one restart 600 ms late: more than half a pass lost", ends(600, late=(200, 600_000_000)),
         (80, 600, 1, 1, 600 / 599, 600.0)),
        ("5 ms lost at every seam: extra time, no pass missed", ends(600, interval_ns=S + 5_000_000),
         (85, 600, 0, 0, 5.0, 5.0)),
        ("passes cut short", ends(600, interval_ns=S - 5_000_000), (75, 600, 0, 0, -5.0, -5.0)),
        ("the sound server's clock 0.05 % fast", ends(1800, interval_ns=S - 500_000), (79.5, 1800, 0, 0, -0.5, -0.5)),
        ("every end reported 0.6 s after it was heard", ends(600, start=600_000_000), (600, 600, 0, 0, 0.0, 0.0)),
        ("a single pass", ends(1), (80, 1, 0, 0, 0.0, 0.0)),
    ]

    def test_cases(self):
        for name, reported, (first, passes, missed, late, extra, worst) in self.CASES:
            with self.subTest(name):
                got = soak.restarts(PLAYING, reported, 1.0)
                self.assertEqual((got.passes, got.missed, got.late), (passes, missed, late))
                self.assertAlmostEqual(got.first_ms, first, places=3)
                self.assertAlmostEqual(got.extra_ms, extra, places=3)
                self.assertAlmostEqual(got.worst_ms, worst, places=3)

    def test_no_end_reported(self):
        self.assertIsNone(soak.restarts(PLAYING, [], 1.0))


class Growth(unittest.TestCase):
    CASES = [
        # name, (seconds, KiB) samples, warm-up s, expected MiB/h
        ("flat after the warm-up's jump", [(10, 30000), (30, 50000)] + [(t, 50000) for t in range(60, 600, 10)], 60, 0.0),
        ("1 MiB every 10 minutes", [(t, 40000 + 1024 * t // 600) for t in range(0, 1800, 10)], 60, 6.0),
        ("noise about a steady level", [(t, 40000 + (8 if t % 20 else -8)) for t in range(0, 1800, 10)], 60, 0.0),
    ]

    def test_cases(self):
        for name, samples, warm_up, expected in self.CASES:
            with self.subTest(name):
                self.assertAlmostEqual(soak.growth_per_hour(samples, warm_up), expected, delta=0.05)

    def test_too_few_samples_after_the_warm_up(self):
        self.assertIsNone(soak.growth_per_hour([(10, 1000), (50, 2000), (70, 3000)], 60))


class Resident(unittest.TestCase):
    def test_a_running_process_and_an_ended_one(self):
        proc = subprocess.Popen(["sleep", "30"])
        try:
            self.assertGreater(soak.resident_kib(proc.pid), 0)
        finally:
            proc.kill()
            proc.wait()
        self.assertIsNone(soak.resident_kib(proc.pid))


if __name__ == "__main__":
    unittest.main()
