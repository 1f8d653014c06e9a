#!/usr/bin/env python3
"""Reads 1, 4 and 16 simulated devices (varlo-sim on pseudo-terminals) in one varloctl call each
and prints each call's wall time over the one-device call's; the goal is under 1.2 for 16.

usage: bench_varloctl.py VARLOCTL VARLO_SIM [ROUNDS]
"""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

COUNTS = (1, 4, 16)
GOAL_16 = 1.2
# All at one setting, so that every call searches equally far: on a pty a device at 9600,n,8,1
# answers at candidate 21 (9600,e,7,1).
SETTINGS = "9600,n,8,1"


def start_devices(sim, folder, count):
    devices = []
    for i in range(count):
        link = os.path.join(folder, f"dev{i}")
        process = subprocess.Popen([sim, "--link", link, "--config", SETTINGS],
                                   stdout=subprocess.PIPE, text=True)
        devices.append((link, process))
    for link, process in devices:
        if not process.stdout.readline():
            sys.exit(f"varlo-sim did not start for {link}")
    return devices


def timed_read(varloctl, links):
    arguments = [varloctl, "read", "--quiet"]
    for link in links:
        arguments += ["--port", link]
    cpu_before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(arguments, capture_output=True, text=True)
    wall = time.monotonic() - start
    cpu_after = resource.getrusage(resource.RUSAGE_CHILDREN)
    expected = [f"{link}\t{SETTINGS}\tcr" for link in links]
    if done.returncode != 0 or done.stdout.splitlines() != expected:
        sys.exit(f"read of {len(links)} devices failed ({done.returncode}):\n{done.stdout}")
    cpu = (cpu_after.ru_utime - cpu_before.ru_utime) + (cpu_after.ru_stime - cpu_before.ru_stime)
    return wall, cpu


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    varloctl, sim = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 3

    with tempfile.TemporaryDirectory() as folder:
        devices = start_devices(sim, folder, max(COUNTS))
        links = [link for link, _ in devices]
        try:
            walls = {count: [] for count in COUNTS}
            cpus = {count: [] for count in COUNTS}
            # Rounds interleave the counts, so that a busy moment of the machine hits them alike.
            for _ in range(rounds):
                for count in COUNTS:
                    wall, cpu = timed_read(varloctl, links[:count])
                    walls[count].append(wall)
                    cpus[count].append(cpu)
        finally:
            for _, process in devices:
                process.terminate()
            for _, process in devices:
                process.wait()

    one = statistics.median(walls[1])
    print(f"varloctl read, median of {rounds} rounds, devices at {SETTINGS} on pseudo-terminals")
    print(f"{'devices':>8} {'wall s':>8} {'cpu s':>8} {'wall / one':>11}")
    for count in COUNTS:
        wall = statistics.median(walls[count])
        cpu = statistics.median(cpus[count])
        print(f"{count:>8} {wall:>8.3f} {cpu:>8.3f} {wall / one:>11.3f}")
    ratio = statistics.median(walls[16]) / one
    verdict = "met" if ratio < GOAL_16 else "missed"
    print(f"goal: 16 devices under {GOAL_16} x one device's time: {ratio:.3f}, {verdict}")
    return 0 if ratio < GOAL_16 else 1


if __name__ == "__main__":
    sys.exit(main())
