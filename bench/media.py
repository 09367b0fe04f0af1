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
HD_SECONDS = 10
HD_SIZE = "1920x1080"
HD_FPS = 30
OPEN_SECONDS = 2


def _ffmpeg(out, *args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args, str(out)], check=True)


def _tone(seconds):
    return ["-f", "lavfi", "-i", f"sine=frequency={TONE_HZ}:sample_rate={RATE}:duration={seconds}"]


def _picture(size, seconds, rate=FPS):
    return ["-f", "lavfi", "-i", f"testsrc=size={size}:rate={rate}:duration={seconds}"]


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


def _wav(seconds):
    return lambda out: _ffmpeg(out, *_tone(seconds), "-c:a", "pcm_s16le")


def _audio(codec, *options):
    return lambda out: _ffmpeg(out, *_tone(OPEN_SECONDS), "-c:a", codec, *options)


def _midi(seconds):
    return lambda out: write_midi(out, seconds)


def _video(size, seconds, rate, *codecs):
    return lambda out: _ffmpeg(out, *_picture(size, seconds, rate), *_tone(seconds), "-shortest", *codecs)


_H264 = ("-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac")
# name: (file name, how it is made)
FILES = {
    "WAV": ("open.wav", _wav(OPEN_SECONDS)),
    "MIDI": ("open.mid", _midi(OPEN_SECONDS)),
    "AVI": ("open.avi", _video("320x240", OPEN_SECONDS, FPS, "-c:v", "mjpeg", "-q:v", "5", "-c:a", "pcm_s16le")),
    "MPEG": ("open.mpg", _video("320x240", OPEN_SECONDS, FPS, "-c:v", "mpeg1video", "-b:v", "1M",
                                "-c:a", "mp2", "-f", "mpeg")),
    "MOV": ("open.mov", _video("320x240", OPEN_SECONDS, FPS, *_H264)),
    "MP3": ("open.mp3", _audio("libmp3lame", "-b:a", "128k")),
    "Ogg": ("open.ogg", _audio("libvorbis", "-q:a", "4")),
    "FLAC": ("open.flac", _audio("flac")),
    "loop WAV": ("loop.wav", _wav(LOOP_SECONDS)),
    "loop MIDI": ("loop.mid", _midi(LOOP_SECONDS)),
    "cpu video": ("cpu.avi", _video("640x480", CPU_VIDEO_SECONDS, FPS, "-c:v", "mjpeg", "-q:v", "5",
                                    "-c:a", "pcm_s16le")),
    "HD video": ("hd.mp4", _video(HD_SIZE, HD_SECONDS, HD_FPS, *_H264)),
    "startup WAV": ("startup.wav", _wav(STARTUP_SECONDS)),
    "startup MIDI": ("startup.mid", _midi(STARTUP_SECONDS)),
    # Long enough that the measured window ends before the file does.
    "long WAV": ("long.wav", _wav(POLL_SECONDS + 5)),
}


class Media:
    """The files by name, each made in `folder` when it is first asked for:
    a run makes only what its tables play (the HD file takes a while)."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)

    def __getitem__(self, name):
        file_name, make = FILES[name]
        path = self.folder / file_name
        if not path.exists():
            make(path.with_name("making-" + file_name))
            path.with_name("making-" + file_name).rename(path)
        return path
