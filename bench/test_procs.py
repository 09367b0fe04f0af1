"""The wake-up count on /proc text and thread readings built by hand, where
every answer is known; and once on a live process woken a known number of
times. scripts/bench runs this before measuring."""
import subprocess
import sys
import time
import unittest

import procs
from procs import Thread

STATUS = """Name:\t{name}
Umask:\t0022
State:\tS (sleeping)
Tgid:\t4242
Pid:\t4243
Cpus_allowed_list:\t0-1
voluntary_ctxt_switches:\t{vol}
nonvoluntary_ctxt_switches:\t{invol}
"""


class ThreadFrom(unittest.TestCase):
    def test_adds_both_kinds_of_switch_and_reads_the_name_and_cpu(self):
        got = procs.thread_from(STATUS.format(name="QDBusConnection", vol=1203, invol=17),
                                "31415926 2718 1220\n")
        self.assertEqual(got, Thread("QDBusConnection", 1220, 31415926))

    def test_a_name_with_spaces_and_colons_is_kept_whole(self):
        got = procs.thread_from(STATUS.format(name="gst: pulse sink", vol=0, invol=0), "0 0 0\n")
        self.assertEqual(got.name, "gst: pulse sink")


class WakeupsBetween(unittest.TestCase):
    CASES = [
        # name, before, after, expected (switches, cpu ns, by name, threads ended)
        ("alive at both: the difference",
         {1: Thread("tunora", 100, 5_000), 2: Thread("runner", 40, 1_000)},
         {1: Thread("tunora", 820, 9_000), 2: Thread("runner", 260, 3_000)},
         (940, 6_000, {"tunora": 720, "runner": 220}, 0)),
        ("started meanwhile: all it did",
         {1: Thread("tunora", 100, 5_000)},
         {1: Thread("tunora", 100, 5_000), 7: Thread("pool", 30, 400)},
         (30, 400, {"tunora": 0, "pool": 30}, 0)),
        ("ended meanwhile: counted as gone, not as negative",
         {1: Thread("tunora", 100, 5_000), 3: Thread("dec", 900, 80_000)},
         {1: Thread("tunora", 110, 5_500)},
         (10, 500, {"tunora": 10}, 1)),
        ("a number taken again by a new thread: all the new one did",
         {5: Thread("pool", 500, 9_000)},
         {5: Thread("pool", 12, 200)},
         (12, 200, {"pool": 12}, 0)),
        ("threads of one name add up",
         {1: Thread("pool", 10, 0), 2: Thread("pool", 20, 0)},
         {1: Thread("pool", 15, 0), 2: Thread("pool", 27, 0)},
         (12, 0, {"pool": 12}, 0)),
    ]

    def test_cases(self):
        for name, before, after, (switches, cpu_ns, by_name, ended) in self.CASES:
            with self.subTest(name):
                got = procs.wakeups_between(before, after)
                self.assertEqual((got.switches, got.cpu_ns, got.by_name, got.ended),
                                 (switches, cpu_ns, by_name, ended))


class LiveProcess(unittest.TestCase):
    ROUNDS = 50

    def test_each_answer_to_a_byte_is_one_wake_up_of_the_thread_that_answers(self):
        # A thread of the child named "answerer" answers each byte it reads
        # while the first thread waits for it to end. The next byte goes only
        # after the answer came and a pause, when the answerer is surely
        # waiting again: each round wakes it once. Its answer wakes this
        # process, which may take its CPU at once: one involuntary switch
        # more a round at most.
        code = ("import ctypes, os, threading\n"
                "def answer():\n"
                "    ctypes.CDLL(None).prctl(15, b'answerer')\n"
                "    os.write(1, b'r')\n"
                "    while os.read(0, 1): os.write(1, b'.')\n"
                "t = threading.Thread(target=answer)\n"
                "t.start()\n"
                "t.join()\n")
        proc = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                bufsize=0)
        try:
            proc.stdout.read(1)
            time.sleep(0.05)
            then = procs.threads(proc.pid)
            for _ in range(self.ROUNDS):
                proc.stdin.write(b"x")
                proc.stdout.read(1)
                time.sleep(0.005)
            got = procs.wakeups_between(then, procs.threads(proc.pid))
        finally:
            proc.kill()
            proc.wait()
            proc.stdin.close()
            proc.stdout.close()
        self.assertEqual(sorted(t.name for t in then.values()), ["answerer", "python3 (main)"])
        self.assertGreaterEqual(got.by_name["answerer"], self.ROUNDS)
        self.assertLessEqual(got.by_name["answerer"], 2 * self.ROUNDS + 10)
        self.assertLessEqual(got.by_name["python3 (main)"], 5)
        self.assertEqual(got.switches, got.by_name["answerer"] + got.by_name["python3 (main)"])
        self.assertGreater(got.cpu_ns, 0)
        self.assertEqual(got.ended, 0)

if __name__ == "__main__":
    unittest.main()
