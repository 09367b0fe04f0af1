"""Records the null sink's monitor and tells when sound reached it.

parec delivers the monitor in ~5 ms fragments. Each fragment arrives no
earlier than its last sample was rendered, so the earliest (arrival - frames
before it / rate) over the recording fixes when frame 0 was rendered, and
frame i was rendered at that moment + i / rate, on CLOCK_MONOTONIC, the
clock the players' start times are taken on.
"""
import os
import subprocess
import threading
import time

import numpy as np

RATE = 44100
CHANNELS = 2
FRAME_BYTES = 2 * CHANNELS
# Anything above this is sound: about -66 dBFS. The null sink's monitor gives
# exact zeros when nothing plays; the quietest file (MIDI) peaks near -30 dBFS.
SOUND_LEVEL = 16


class Monitor:
    def __init__(self, sink):
        self._proc = subprocess.Popen(
            ["parec", "--raw", "--format=s16le", f"--rate={RATE}", f"--channels={CHANNELS}",
             "--latency-msec=5", "-d", f"{sink}.monitor"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._data = bytearray()
        self._arrivals = []  # (monotonic ns, frames received so far)
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        fd = self._proc.stdout.fileno()
        while chunk := os.read(fd, 8192):
            now = time.monotonic_ns()
            with self._lock:
                self._data += chunk
                self._arrivals.append((now, len(self._data) // FRAME_BYTES))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self._proc.terminate()
        self._proc.wait()
        self._reader.join()

    def frames(self):
        """Level of every frame so far: the larger of the two channels' magnitudes."""
        with self._lock:
            usable = len(self._data) // FRAME_BYTES * FRAME_BYTES
            samples = np.frombuffer(bytes(self._data[:usable]), dtype="<i2")
        return np.abs(samples.astype(np.int32)).reshape(-1, CHANNELS).max(axis=1)

    def signal(self):
        """The first channel as signed samples, for finding jumps in a waveform."""
        with self._lock:
            usable = len(self._data) // FRAME_BYTES * FRAME_BYTES
            samples = np.frombuffer(bytes(self._data[:usable]), dtype="<i2")
        return samples.reshape(-1, CHANNELS)[:, 0].astype(np.int32)

    def frame_count(self):
        with self._lock:
            return len(self._data) // FRAME_BYTES

    def time_of(self, frame):
        """CLOCK_MONOTONIC ns at which `frame` was rendered on the sink."""
        with self._lock:
            start = min(t - n * 1e9 / RATE for t, n in self._arrivals)
        return int(start + frame * 1e9 / RATE)

    def wait_running(self, timeout=5.0):
        """Waits until the recording flows (a few fragments in)."""
        deadline = time.monotonic() + timeout
        while self.frame_count() < RATE // 20:
            if time.monotonic() > deadline or self._proc.poll() is not None:
                raise RuntimeError("parec does not record the monitor")
            time.sleep(0.005)

    def first_sound(self, after_frame=0):
        """Index of the first frame at or after `after_frame` louder than silence, or None."""
        loud = np.flatnonzero(self.frames()[after_frame:] > SOUND_LEVEL)
        return after_frame + int(loud[0]) if loud.size else None

    def wait_sound(self, after_frame, timeout, gone=lambda: False):
        """Polls until sound appears after `after_frame`; None if `timeout`
        seconds pass or `gone()` says the player has ended without a sound."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.first_sound(after_frame)
            if found is not None:
                return found
            if gone():
                time.sleep(0.3)  # what it wrote last may still be on its way
                return self.first_sound(after_frame)
            time.sleep(0.005)
        return None

    def wait_silence(self, seconds=0.3, timeout=5.0):
        """Waits until the last `seconds` of the recording are silent."""
        need = int(seconds * RATE)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            levels = self.frames()
            if levels.size >= need and levels[-need:].max() <= SOUND_LEVEL:
                return True
            time.sleep(0.02)
        return False
