"""Starting, ending and reading the processes measured: their CPU from
/proc, what Tunora's bench program printed, their threads' wake-ups, and the
helpers a run needs beside them (busy loops, a private session bus)."""
import contextlib
import os
import subprocess
import sys
import time
from dataclasses import dataclass, field

from monitor import Monitor

SOUND_TIMEOUT = 8.0  # seconds a player gets to make a sound


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(3)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def start(launch, stdout=subprocess.DEVNULL):
    return subprocess.Popen(launch.argv, env=launch.environment(), stdout=stdout,
                            stderr=subprocess.DEVNULL)


def fresh_monitor(sink):
    mon = Monitor(sink)
    mon.wait_running()
    if not mon.wait_silence(0.1):
        mon.close()
        raise RuntimeError("the sink is not silent before a run")
    return mon


def cpu_seconds(pid):
    """User + system CPU seconds process `pid` has used so far, all its threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def no_sound(proc):
    if proc.poll() is None:
        return f"no sound in {SOUND_TIMEOUT:.0f} s"
    return f"cannot play (exit {proc.returncode})"


def reported(output, event):
    """The first `event <ns>` line Tunora's bench program printed."""
    for line in output.decode(errors="replace").splitlines():
        name, _, value = line.partition(" ")
        if name == event:
            return int(value)
    return None


def reap(proc, deadline):
    """Waits for `proc` until `deadline` (monotonic s), ends it then; returns
    (rusage, whether it had to be ended)."""
    for end in (None, proc.terminate, proc.kill):
        if end:
            end()
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                proc.returncode = os.waitstatus_to_exitcode(status)
                return usage, end is not None
            if time.monotonic() >= deadline:
                break
            time.sleep(0.1)
        deadline = time.monotonic() + 3
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return usage, True


# ---- wake-ups: every thread's context switches, from /proc/PID/task
@dataclass
class Thread:
    name: str
    switches: int  # voluntary + involuntary context switches so far
    cpu_ns: int  # time on a CPU so far (schedstat)


def thread_from(status, schedstat):
    """One thread's figures from the text of its /proc status and schedstat files."""
    fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
    switches = int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
    return Thread(fields["Name"].strip(), switches, int(schedstat.split()[0]))


def threads(pid):
    """{thread id: Thread} of process `pid` now; a thread that ends while it
    is read is left out. The first thread's name is marked "(main)": the
    threads a program starts itself take its name too."""
    found = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as s, open(f"/proc/{pid}/task/{tid}/schedstat") as c:
                found[int(tid)] = thread_from(s.read(), c.read())
        except (FileNotFoundError, ProcessLookupError):
            pass
    if pid in found:
        found[pid].name += " (main)"
    return found


@dataclass
class Wakeups:
    switches: int  # over all threads, between the two readings
    cpu_ns: int
    by_name: dict = field(default_factory=dict)  # thread name: switches
    ended: int = 0  # threads gone by the second reading: what they did meanwhile is not counted


def wakeups_between(before, after):
    """What the threads did between two readings of threads(): those alive at
    both count their difference, those started meanwhile all they did (as
    does a thread whose count went down: a new one on a freed number)."""
    total = Wakeups(0, 0)
    for tid, now in after.items():
        then = before.get(tid)
        fresh = then is None or now.switches < then.switches
        switches = now.switches - (0 if fresh else then.switches)
        total.switches += switches
        total.cpu_ns += now.cpu_ns - (0 if fresh else then.cpu_ns)
        total.by_name[now.name] = total.by_name.get(now.name, 0) + switches
    total.ended = len(before.keys() - after.keys())
    return total


# ---- what runs beside a measurement
@contextlib.contextmanager
def busy_loops(count):
    """`count` processes that spin on a CPU each while the block runs."""
    loops = [subprocess.Popen([sys.executable, "-c", "while 1: pass"]) for _ in range(count)]
    try:
        yield
    finally:
        for proc in loops:
            stop(proc)


@contextlib.contextmanager
def private_bus():
    """A session bus of the run's own, named in DBUS_SESSION_BUS_ADDRESS for
    every process started meanwhile: the player shows its media controls
    there, and no desktop's bus sees it nor one started for the display."""
    out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                         capture_output=True, text=True, check=True).stdout.split()
    address, pid = out[0], int(out[1])
    saved = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    try:
        yield address
    finally:
        if saved is None:
            del os.environ["DBUS_SESSION_BUS_ADDRESS"]
        else:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = saved
        os.kill(pid, 15)
