"""The media the benchmarks play, made at run time with ffmpeg and a few
lines that write a MIDI file.

Every file sounds from its first sample, so the first sound a player makes is
the file's start. The loop files run a tone to their last sample: a 441 Hz
sine is exactly 100 samples a period at 44.1 kHz, so a file of whole seconds
ends at a period's end and a seamless loop has neither a gap nor a jump.
"""
import struct
import subprocess
from pathlib import Path

RATE = 44100
TONE_HZ = 441
TONE_PERIOD = RATE // TONE_HZ  # samples
LOOP_SECONDS = 1
CPU_VIDEO_SECONDS = 10
STARTUP_SECONDS = 1
POLL_SECONDS = 10  # the window the bar's CPU is measured over
FPS = 25


def _ffmpeg(out, *args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args, str(out)], check=True)


def _tone(seconds):
    return ["-f", "lavfi", "-i", f"sine=frequency={TONE_HZ}:sample_rate={RATE}:duration={seconds}"]


def _picture(size, seconds):
    return ["-f", "lavfi", "-i", f"testsrc=size={size}:rate={FPS}:duration={seconds}"]


def _vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def write_midi(path, seconds):
    """A format 0 file: one organ note (instant attack, steady level) held
    from the first tick to the end of the track."""
    division = 480  # ticks per quarter note; 120 bpm makes a quarter 0.5 s
    ticks = int(seconds * 2 * division)
    note, velocity = 72, 127
    events = (
        _vlq(0) + b"\xff\x51\x03" + (500000).to_bytes(3, "big")  # tempo: 0.5 s a quarter
        + _vlq(0) + bytes([0xC0, 16])  # Drawbar Organ
        + _vlq(0) + bytes([0x90, note, velocity])
        + _vlq(ticks) + bytes([0x80, note, 0])
        + _vlq(0) + b"\xff\x2f\x00"
    )
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, division)
    Path(path).write_bytes(header + b"MTrk" + struct.pack(">I", len(events)) + events)


def make_all(folder):
    """Writes every file into `folder`; returns {name: path}."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    f = {
        "WAV": folder / "open.wav",
        "MIDI": folder / "open.mid",
        "AVI": folder / "open.avi",
        "MPEG": folder / "open.mpg",
        "MOV": folder / "open.mov",
        "loop WAV": folder / "loop.wav",
        "loop MIDI": folder / "loop.mid",
        "cpu video": folder / "cpu.avi",
        "startup WAV": folder / "startup.wav",
        # Long enough that the measured window ends before the file does.
        "long WAV": folder / "long.wav",
    }
    open_seconds = 2
    _ffmpeg(f["WAV"], *_tone(open_seconds), "-c:a", "pcm_s16le")
    write_midi(f["MIDI"], open_seconds)
    av = [*_picture("320x240", open_seconds), *_tone(open_seconds), "-shortest"]
    _ffmpeg(f["AVI"], *av, "-c:v", "mjpeg", "-q:v", "5", "-c:a", "pcm_s16le")
    _ffmpeg(f["MPEG"], *av, "-c:v", "mpeg1video", "-b:v", "1M", "-c:a", "mp2", "-f", "mpeg")
    _ffmpeg(f["MOV"], *av, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac")
    _ffmpeg(f["loop WAV"], *_tone(LOOP_SECONDS), "-c:a", "pcm_s16le")
    write_midi(f["loop MIDI"], LOOP_SECONDS)
    _ffmpeg(f["cpu video"], *_picture("640x480", CPU_VIDEO_SECONDS), *_tone(CPU_VIDEO_SECONDS),
            "-shortest", "-c:v", "mjpeg", "-q:v", "5", "-c:a", "pcm_s16le")
    _ffmpeg(f["startup WAV"], *_tone(STARTUP_SECONDS), "-c:a", "pcm_s16le")
    _ffmpeg(f["long WAV"], *_tone(POLL_SECONDS + 5), "-c:a", "pcm_s16le")
    return f
