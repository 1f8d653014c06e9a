#!/usr/bin/env python3
"""Reads a device that sits at the last of the 36 candidates (38400,n,8,2, varlo-sim serving it
over RFC 2217 on loopback, where the device sees the host's exact data bits and parity) with
`varloctl read`, once plainly and once with `--try-first 38400,n,8,2`, and prints the second
call's wall time over the first's; the goal is 0.1 or less.

Both calls end with the same read exchange at the device's settings, whose 0.7 s pause after the
programming command no setting tried first can save; the figure without it is printed as well.

usage: bench_try_first.py VARLOCTL VARLO_SIM [ROUNDS]
"""

import statistics
import subprocess
import sys
import time

GOAL = 0.1
SETTINGS = "38400,n,8,2"
# The read exchange common to both calls: the probe's echo settling (0.06 s), the 0.7 s pause
# and the answer settling (0.06 s).
READ_EXCHANGE = 0.82


def timed_read(varloctl, address, extra):
    start = time.monotonic()
    done = subprocess.run([varloctl, "read", "--quiet", "--port", address] + extra,
                          capture_output=True, text=True)
    wall = time.monotonic() - start
    if done.returncode != 0 or done.stdout.split("\t")[1:2] != [SETTINGS]:
        sys.exit(f"read failed ({done.returncode}): {done.stdout}{done.stderr}")
    return wall


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    varloctl, sim = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 3

    server = subprocess.Popen([sim, "--listen", "rfc2217://127.0.0.1:0", "--config", SETTINGS,
                               "--protocol", "stx"], stdout=subprocess.PIPE, text=True)
    try:
        address = server.stdout.readline().strip()
        if not address:
            sys.exit("varlo-sim did not start")
        plain, first = [], []
        # Rounds interleave the two calls, so that a busy moment of the machine hits both alike.
        for _ in range(rounds):
            plain.append(timed_read(varloctl, address, []))
            first.append(timed_read(varloctl, address, ["--try-first", SETTINGS]))
    finally:
        server.terminate()
        server.wait()

    whole = statistics.median(plain)
    tried = statistics.median(first)
    ratio = tried / whole
    print(f"varloctl read of a device at {SETTINGS} (36th candidate over RFC 2217), "
          f"median of {rounds} rounds")
    print(f"  without --try-first {whole:.3f} s, with it {tried:.3f} s")
    print(f"  with / without: {ratio:.3f} (goal <= {GOAL}){'' if ratio <= GOAL else '  MISSED'}")
    search = (tried - READ_EXCHANGE) / (whole - READ_EXCHANGE)
    print(f"  the same without the {READ_EXCHANGE} s read exchange both end with: {search:.3f}")
    return 0 if ratio <= GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
