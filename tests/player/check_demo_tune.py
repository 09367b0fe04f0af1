#!/usr/bin/env python3
"""Checks the built demo tune: a 44.1 kHz 16-bit mono WAV of 10 to 20 s,
peaking near -6 dBFS, with music all through it rather than a blip in
silence. Usage: check_demo_tune.py TUNE.wav"""
import array
import math
import sys
import wave


def fail(message):
    sys.exit("demo tune: " + message)


with wave.open(sys.argv[1], "rb") as tune:
    if (tune.getnchannels(), tune.getsampwidth(), tune.getframerate()) != (1, 2, 44100):
        fail("not 44.1 kHz 16-bit mono: %r" % (tune.getparams(),))
    samples = array.array("h", tune.readframes(tune.getnframes()))
if sys.byteorder == "big":
    samples.byteswap()

seconds = len(samples) / 44100
if not 10 <= seconds <= 20:
    fail("%.1f s long" % seconds)
peak_db = 20 * math.log10(max(abs(s) for s in samples) / 32768)
if not -7 <= peak_db <= -5:
    fail("peak at %.1f dBFS" % peak_db)
# Every whole second but the fading last two must carry sound (RMS above -40 dBFS).
for second in range(int(seconds) - 2):
    window = samples[second * 44100:(second + 1) * 44100]
    rms = math.sqrt(sum(s * s for s in window) / len(window)) / 32768
    if rms < 0.01:
        fail("second %d is nearly silent (RMS %.4f)" % (second, rms))
print("demo tune: %.1f s, peak %.1f dBFS" % (seconds, peak_db))
