#!/usr/bin/env python3
"""Writes the player's demo tune: a short melody of our own over a bass line
and a broken-chord accompaniment, synthesised note by note (plucked tones
with a soft echo), as a 44.1 kHz 16-bit mono WAV peaking at -6 dBFS.

Usage: demo_tune.py OUTPUT.wav
"""
import array
import math
import os
import sys
import wave

RATE = 44100
BEAT = 60.0 / 104  # seconds per beat
PEAK = 10 ** (-6 / 20)  # -6 dBFS

# (MIDI note, beats) per bar; the chord of each half bar drives the bass and
# the broken chords. C major: C - Am - F - G - C Am - F G - C.
MELODY = [
    [(76, 1), (79, 1), (84, 1.5), (83, 0.5)],
    [(81, 1), (76, 1), (72, 1), (76, 1)],
    [(77, 1.5), (81, 0.5), (84, 1), (81, 1)],
    [(79, 1), (74, 0.5), (76, 0.5), (77, 1), (74, 1)],
    [(76, 1), (79, 1), (81, 1), (84, 1)],
    [(81, 1), (84, 1), (83, 1), (86, 1)],
    [(84, 4)],
]
CHORDS = [  # two per bar: root, third, fifth
    ("C", "C"), ("Am", "Am"), ("F", "F"), ("G", "G"),
    ("C", "Am"), ("F", "G"), ("C", "C"),
]
TRIADS = {"C": (48, 52, 55), "Am": (45, 48, 52), "F": (41, 45, 48), "G": (43, 47, 50)}

# Timbres: relative strengths of the first harmonics and the decay rate (1/s).
LEAD = ((1.0, 0.45, 0.18, 0.08), 2.2, 0.50)
BASS = ((1.0, 0.35, 0.10), 1.6, 0.45)
ARPEGGIO = ((1.0, 0.2), 4.0, 0.16)


RING = 1.2  # seconds the final chord sounds beyond its bar


def ringing(timbre):
    """The same timbre decaying slowly, for the final chord."""
    harmonics, _, gain = timbre
    return harmonics, 0.8, gain


def frequency(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def add_note(buffer, start, note, length, timbre):
    """Adds one plucked note: 6 ms attack, exponential decay, 80 ms release
    after its length, so neighbouring notes join without clicks."""
    harmonics, decay, gain = timbre
    attack, release = 0.006, 0.08
    first = int(start * RATE)
    count = int((length + release) * RATE)
    step = 2 * math.pi * frequency(note) / RATE
    fall = math.exp(-decay / RATE)
    level = gain
    end_of_note = int(length * RATE)
    for i in range(min(count, len(buffer) - first)):
        phase = step * i
        sample = 0.0
        for k, strength in enumerate(harmonics, start=1):
            sample += strength * math.sin(k * phase)
        envelope = level
        if i < attack * RATE:
            envelope *= i / (attack * RATE)
        elif i > end_of_note:
            envelope *= 1 - (i - end_of_note) / (count - end_of_note)
        buffer[first + i] += envelope * sample
        level *= fall


def compose():
    bars = len(MELODY)
    tail = 2.0  # seconds for the last note and the echo to die away
    buffer = array.array("d", bytes(8 * int((bars * 4 * BEAT + tail) * RATE)))
    for bar, notes in enumerate(MELODY):
        time = bar * 4 * BEAT
        last = bar == bars - 1
        for note, beats in notes:
            if last:
                add_note(buffer, time, note, beats * BEAT + RING, ringing(LEAD))
            else:
                add_note(buffer, time, note, beats * BEAT, LEAD)
            time += beats * BEAT
    for bar, halves in enumerate(CHORDS):
        for half, name in enumerate(halves):
            start = (bar * 4 + half * 2) * BEAT
            last = bar == bars - 1
            if last and half == 1:
                continue  # the final chord rings through the whole bar
            root, third, fifth = TRIADS[name]
            if last:
                add_note(buffer, start, root, 4 * BEAT + RING, ringing(BASS))
            else:
                add_note(buffer, start, root, 2 * BEAT, BASS)
            for i, note in enumerate((root + 12, fifth + 12, third + 24, fifth + 12)):
                add_note(buffer, start + i * BEAT / 2, note, BEAT / 2, ARPEGGIO)
    return buffer


def add_echo(buffer, delay=0.24, feedback=0.22):
    lag = int(delay * RATE)
    for i in range(lag, len(buffer)):
        buffer[i] += feedback * buffer[i - lag]


def write_wav(path, buffer):
    scale = PEAK * 32767 / max(abs(s) for s in buffer)
    samples = array.array("h", (round(s * scale) for s in buffer))
    if sys.byteorder == "big":
        samples.byteswap()
    # Written aside and renamed, so an interrupted build leaves no short file.
    part = path + ".part"
    with wave.open(part, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())
    os.replace(part, path)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    buffer = compose()
    add_echo(buffer)
    write_wav(sys.argv[1], buffer)


if __name__ == "__main__":
    main()
