"""What a long loop says: restarts against the time that passed, and how the
player's memory grows.

A looping Tunora reports the end of every pass of a file of length L. Over
a soak of many passes:
- first end ms: the first end report less one length after Play returned:
  the time to the first sound plus how late the device reports an end.
- missed restarts: passes whose end was never reported, i.e. intervals
  between end reports that hold two or more lengths (rounded), less one
  each. Time lost at the seams shows in the extra ms a pass instead: added
  up over a long soak against the wall clock it would be blurred by the
  sound server's clock running a little apart from it (about 0.05 %).
- late restarts: end reports more than LATE_MS later than one length after
  the report before.
- extra ms a pass: the mean interval between end reports less L, the time a
  seam adds on average; and the worst one.
Memory: the resident size of each process, sampled every SAMPLE_SECONDS from
/proc; the growth per hour is the least-squares slope of the samples after
the warm-up (the first passes fill caches that are then reused).
"""
import threading
import time
from dataclasses import dataclass

import numpy as np

LATE_MS = 100
SAMPLE_SECONDS = 10
WARM_UP_SECONDS = 60


@dataclass
class Restarts:
    first_ms: float  # the first end report less one length after Play
    passes: int
    missed: int
    late: int
    extra_ms: float  # mean interval between end reports less the length
    worst_ms: float  # longest interval less the length


def restarts(playing_ns, ends_ns, length_s):
    """Restarts of a loop that started playing at `playing_ns` and reported
    ends at `ends_ns` (CLOCK_MONOTONIC ns); None when no end was reported."""
    if not ends_ns:
        return None
    length_ns = length_s * 1e9
    first_ms = (ends_ns[0] - playing_ns - length_ns) / 1e6
    intervals = np.diff(np.asarray(ends_ns, dtype=np.float64))
    if intervals.size == 0:
        return Restarts(first_ms, len(ends_ns), 0, 0, 0.0, 0.0)
    missed = int(np.maximum(np.rint(intervals / length_ns) - 1, 0).sum())
    over = intervals - length_ns
    return Restarts(first_ms, len(ends_ns), missed, int((over > LATE_MS * 1e6).sum()),
                    float(over.mean() / 1e6), float(over.max() / 1e6))


def growth_per_hour(samples, warm_up_s):
    """MiB an hour: the slope of the (seconds, KiB) `samples` taken at or after
    `warm_up_s`; None when fewer than two are."""
    kept = [(t, kib) for t, kib in samples if t >= warm_up_s]
    if len(kept) < 2:
        return None
    t, kib = np.array(kept, dtype=np.float64).T
    slope_kib_per_s = np.polyfit(t, kib, 1)[0]
    return float(slope_kib_per_s * 3600 / 1024)


def resident_kib(pid):
    """VmRSS of a running process, or None once it has ended."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class MemorySampler:
    """Samples the resident size of `pids` ({name: pid}) every
    SAMPLE_SECONDS, from now until stop(): samples[name] = [(s, KiB)]."""

    def __init__(self, pids):
        self._pids = pids
        self.samples = {name: [] for name in pids}
        self._began = time.monotonic()
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stopped.wait(SAMPLE_SECONDS):
            now = time.monotonic() - self._began
            for name, pid in self._pids.items():
                kib = resident_kib(pid)
                if kib is not None:
                    self.samples[name].append((now, kib))

    def stop(self):
        self._stopped.set()
        self._thread.join()
