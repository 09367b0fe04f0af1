"""How each player is started for each measurement, on the same file.

Sound goes to the default sink of the private sound server (PULSE_SERVER).
Tunora draws video into a panel on Qt's offscreen platform; the others draw
into a window on the private X server, each with a software path (no GL):
gst-launch with ximagesink, ffplay with SDL's software renderer, mpv with
--vo=x11. Where a file has no picture nobody opens a window.
The player program itself (TUNORA_APP) shows its bar on the private X server.
"""
import os
from dataclasses import dataclass, field
from pathlib import Path

TUNORA = "Tunora"
GST = "gst-launch-1.0 playbin"
FFPLAY = "ffplay -autoexit"
MPV = "mpv"
ALL = (TUNORA, GST, FFPLAY, MPV)
TUNORA_APP = "tunora"


@dataclass
class Launch:
    argv: list
    env: dict = field(default_factory=dict)

    def environment(self):
        return {**os.environ, **self.env}


def _uri(path):
    return "file://" + os.path.abspath(path)


def _display_env(display):
    return {
        "DISPLAY": display,
        "SDL_AUDIODRIVER": "pulseaudio",
        "SDL_RENDER_DRIVER": "software",
        "QT_QPA_PLATFORM": "offscreen",
    }


def play(player, path, bench, display, picture):
    """Plays `path` once to its end; `picture` says whether to show the video."""
    env = _display_env(display)
    if player == TUNORA:
        return Launch([bench, "play", str(path)], env)
    if player == GST:
        shown = ["video-sink=ximagesink"] if picture else []
        return Launch(["gst-launch-1.0", "-q", "playbin", f"uri={_uri(path)}", *shown], env)
    if player == FFPLAY:
        shown = [] if picture else ["-nodisp"]
        return Launch(["ffplay", "-v", "error", "-autoexit", *shown, str(path)], env)
    if player == MPV:
        return Launch(["mpv", "--no-config", "--really-quiet", "--no-terminal", "--ao=pulse",
                       "--vo=x11" if picture else "--no-video", str(path)], env)
    raise ValueError(player)


def with_ipc(launch, socket_path):
    """mpv's `launch` taking commands on a Unix socket (its JSON IPC)."""
    return Launch([*launch.argv[:-1], f"--input-ipc-server={socket_path}", launch.argv[-1]], launch.env)


def tunora_app(binary, path, display, config_home, show_slider=None, loop=False):
    """The player program on `path` with AutoExit=1 (or LoopFiles=1 when
    `loop`) in a fresh TUNORA.INI in `config_home` (its XDG config folder);
    ShowSlider is written when given."""
    slider = b"" if show_slider is None else b"ShowSlider=%d\r\n" % int(show_slider)
    behaviour = b"LoopFiles=1\r\n" if loop else b"AutoExit=1\r\n"
    Path(config_home).mkdir(parents=True, exist_ok=True)
    Path(config_home, "TUNORA.INI").write_bytes(b"[Other]\r\n" + behaviour + slider)
    env = {**_display_env(display), "QT_QPA_PLATFORM": "xcb", "XDG_CONFIG_HOME": str(config_home)}
    return Launch([binary, str(path)], env)


def loop(player, path, bench, display, seconds):
    """Plays `path` over and over; None for a player that has no loop."""
    env = _display_env(display)
    if player == TUNORA:
        return Launch([bench, "loop", str(path), str(seconds)], env)
    if player == FFPLAY:
        return Launch(["ffplay", "-v", "error", "-nodisp", "-loop", "0", str(path)], env)
    if player == MPV:
        return Launch(["mpv", "--no-config", "--really-quiet", "--no-terminal", "--ao=pulse",
                       "--no-video", "--loop-file=inf", str(path)], env)
    return None


def describe(player, kind):
    """The command line shown in a table's notes."""
    lines = {
        (TUNORA, "play"): "tunora_bench play FILE (MediaPlayer over the GStreamer backend, offscreen panel)",
        (TUNORA, "loop"): "tunora_bench loop FILE: Rewind + Play on each end notification",
        (GST, "play"): "gst-launch-1.0 playbin uri=FILE [video-sink=ximagesink when the file has a picture]",
        (FFPLAY, "play"): "ffplay -autoexit [-nodisp when the file has no picture] FILE (SDL software renderer)",
        (FFPLAY, "loop"): "ffplay -nodisp -loop 0 FILE",
        (MPV, "play"): "mpv --ao=pulse --vo=x11 (--no-video when no picture) FILE",
        (MPV, "loop"): "mpv --ao=pulse --no-video --loop-file=inf FILE",
        (TUNORA_APP, "play"): "tunora FILE: the player program, its bar on Xvfb (QT_QPA_PLATFORM=xcb), "
                              "AutoExit=1 in a fresh TUNORA.INI",
        (TUNORA_APP, "loop"): "tunora FILE: the player program, its bar on Xvfb, LoopFiles=1 in a fresh TUNORA.INI",
    }
    return lines.get((player, kind), "has no loop")
