#!/usr/bin/env python3
"""Runs scripted sessions through the game and through a plain C stdio program
with the same output, side by side, and prints what each costs: wall time,
user-space instructions, write and read calls, and peak memory.

Usage: bench.py VELKA C_PROGRAM LIBRARY MAX_RATIO [--start-up]
LIBRARY names the C++ standard library VELKA was built with; MAX_RATIO is the
most user-space instructions per menu cycle it may take for one of C's. With
--start-up, only start-up and peak memory are measured (for the static build).
Per-cycle figures are exact from short sessions: instructions are counted,
not timed, and a session of half the cycles is taken off, so that start-up
and exit cancel.
Needs the packages .ci/run names for it. Exits 1 if a target is missed.
"""
import os
import re
import shlex
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

RUNS = 5  # paired wall-time runs; the median is shown
SYSCALL_CYCLES = 2_000  # strace slows each call: a shorter session, same floor per cycle
MIN_READ_BLOCK = 4096
MAX_START_KIB = 4096
TOKEN_MIB = 1024  # each long token, followed by " 7"
MAX_TOKEN_KIB = 1024  # what a long token may add to the peak memory of a session

# name, the byte a long token repeats, what follows it, main menus shown
TOKENS = [
    ("NUL bytes", b"\0", b" 7\n", 2),
    ("letters", b"a", b" 7\n", 2),
    ("bytes 0xE9", b"\xe9", b" 7\n", 2),
    ("plus signs", b"+", b" 7\n", 2),
    ("digits", b"9", b" 7\n", 2),
    ("zeros, then 7", b"0", b"7 7\n", 1),
]


def main_menu(n):
    return "3\n" * n + "7\n", 11 * (n + 1)


def game_menu(n):
    return "2\n" + "4\n" * n + "7\n7\n", 11 * (n + 3)


def log_ins(n):
    return "1 Ann\n" * n + "7\n", 12 * n + 11


# name, script and its floor of write calls for n cycles, n
WORKLOADS = [
    ("main menu", main_menu, 10_000),
    ("game menu", game_menu, 10_000),
    ("log-in", log_ins, 10_000),
]


def script_file(directory, text):
    fd, path = tempfile.mkstemp(dir=directory)
    with os.fdopen(fd, "w") as f:
        f.write(text)
    return path


def wall(program, path):
    with open(path, "rb") as stdin, open(os.devnull, "wb") as stdout:
        start = time.perf_counter()
        subprocess.run([program], stdin=stdin, stdout=stdout, check=True, timeout=600)
        return time.perf_counter() - start


def instructions(program, path):
    with open(path, "rb") as stdin:
        done = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program],
            stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            check=True, timeout=1200, text=True)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def syscalls(program, path, directory, terminal=False):
    """Returns (write calls on stdout, read calls on stdin, smallest read asked)."""
    log = os.path.join(directory, "strace.log")
    command = ["strace", "-o", log, "-e", "trace=read,write", program]
    with open(path, "rb") as stdin:
        if terminal:
            # script gives the program a terminal as standard output.
            line = shlex.join(command) + " < " + shlex.quote(path)
            subprocess.run(["script", "-q", "-e", "-c", line, "/dev/null"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           check=True, timeout=600)
        else:
            subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, check=True, timeout=600)
    with open(log) as f:
        calls = f.read()
    writes = len(re.findall(r"^write\(1,", calls, re.M))
    reads = [int(size) for size in re.findall(r"^read\(0, .*, (\d+)\)", calls, re.M)]
    return writes, len(reads), min(reads, default=0)


def start_up(program):
    """User-space instructions from start to exit on the input 7."""
    done = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program],
        input="7\n", text=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def static(program):
    """Whether an ELF64 program has no interpreter (PT_INTERP) to load it."""
    with open(program, "rb") as f:
        elf = f.read()
    phoff, = struct.unpack_from("<Q", elf, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", elf, 0x36)
    return all(struct.unpack_from("<I", elf, phoff + i * phentsize)[0] != 3 for i in range(phnum))


def session_peak(program, pieces, directory):
    """Peak memory in KiB and output bytes of a session fed pieces, a
    generator of bytes, through a pipe; fails unless it exits 0."""
    out_path = os.path.join(directory, "token.out")
    with open(out_path, "wb") as out:
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M", program], stdin=subprocess.PIPE,
                                 stdout=out, stderr=subprocess.PIPE)
        for piece in pieces:
            child.stdin.write(piece)
        child.stdin.close()
        err = child.stderr.read()
        if child.wait(timeout=600) != 0:
            sys.exit(f"bench: {program} failed on a long token: {err.decode()}")
    return int(err.split()[-1]), os.path.getsize(out_path)


def long_token(byte, tail):
    chunk = byte * (1 << 20)
    for _ in range(TOKEN_MIB):
        yield chunk
    yield tail


def main():
    if len(sys.argv) not in (5, 6) or sys.argv[5:] not in ([], ["--start-up"]):
        sys.exit(__doc__)
    velka, c_program = (os.path.abspath(p) for p in sys.argv[1:3])
    library, max_ratio = sys.argv[3], float(sys.argv[4])
    start_up_only = sys.argv[5:] == ["--start-up"]
    print(f"velka built with {library}, against plain C stdio")
    for tool in ("valgrind", "strace", "script"):
        if not shutil.which(tool):
            sys.exit(f"bench: {tool} is needed")
    programs = {"velka": velka, "C": c_program}
    missed = []

    def target(ok, text):
        print(f"  {'met   ' if ok else 'MISSED'} {text}")
        if not ok:
            missed.append(text)

    with tempfile.TemporaryDirectory() as directory:
        workloads = [] if start_up_only else WORKLOADS
        for name, make, n in workloads:
            full, _ = make(n)
            half, _ = make(n // 2)
            full_path = script_file(directory, full)
            half_path = script_file(directory, half)
            small, small_floor = make(SYSCALL_CYCLES)
            small_path = script_file(directory, small)
            print(f"{name}: {n:,} cycles")

            times = {p: [] for p in programs}
            for _ in range(RUNS):
                for label, program in programs.items():
                    times[label].append(wall(program, full_path))
            median = {p: statistics.median(t) for p, t in times.items()}
            print(f"  wall time, median of {RUNS}: velka {median['velka']:.3f} s, "
                  f"C {median['C']:.3f} s, ratio {median['velka'] / median['C']:.2f}")

            # Instruction counts do not depend on load: run them side by side.
            with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
                counts = {(label, path): pool.submit(instructions, program, path)
                          for label, program in programs.items()
                          for path in (full_path, half_path)}
            per_cycle = {label: (counts[label, full_path].result() -
                                 counts[label, half_path].result()) / (n - n // 2)
                         for label in programs}
            ratio = per_cycle["velka"] / per_cycle["C"]
            print(f"  user-space instructions per menu cycle: velka {per_cycle['velka']:.0f}, "
                  f"C {per_cycle['C']:.0f}, ratio {ratio:.3f}")

            for label, program in programs.items():
                writes, reads, smallest = syscalls(program, small_path, directory)
                tty_writes, _, _ = syscalls(program, small_path, directory, terminal=True)
                print(f"  {label:5} {SYSCALL_CYCLES:,} cycles: write calls {writes:,} on a pipe, "
                      f"{tty_writes:,} on a terminal (floor {small_floor:,}); "
                      f"read calls {reads:,}, each asking {smallest:,} bytes or more")
                if label == "velka":
                    target(writes == small_floor, f"{name}: write calls on a pipe at the floor")
                    target(tty_writes == small_floor,
                           f"{name}: write calls on a terminal at the floor")
                    target(smallest >= MIN_READ_BLOCK,
                           f"{name}: input read in blocks of {MIN_READ_BLOCK} bytes or more")
            target(ratio <= max_ratio,
                   f"{name}: instructions per menu cycle at most {max_ratio} times C's")

        starts = {label: start_up(program) for label, program in programs.items()}
        linked = "static" if static(velka) else "dynamic"
        print(f"start to exit on 7, user-space instructions: velka ({linked}) "
              f"{starts['velka']:,}, C {starts['C']:,}")
        if linked == "static":
            target(starts["velka"] <= starts["C"], "start-up of the static build at most C's")

        sessions = {label: session_peak(program, [b"7\n"], directory)
                    for label, program in programs.items()}
        peak = {label: kib for label, (kib, _) in sessions.items()}
        print(f"peak memory at start: velka {peak['velka']:,} KiB, C {peak['C']:,} KiB")
        target(peak["velka"] <= MAX_START_KIB, f"peak memory at start at most {MAX_START_KIB} KiB")

        if start_up_only:
            return report(missed)
        # Each long token runs alone, two at a time on two cores.
        at_once, menu_bytes = sessions["velka"]
        print(f"a {TOKEN_MIB:,} MiB token, then 7: peak memory against {at_once:,} KiB for 7 at once")

        def token_run(token):
            name, byte, tail, menus = token
            with tempfile.TemporaryDirectory() as own:
                peak, size = session_peak(velka, long_token(byte, tail), own)
            return name, peak, size == menus * menu_bytes

        with ThreadPoolExecutor(max_workers=2) as pool:
            for name, peak, read in pool.map(token_run, TOKENS):
                print(f"  {name:14} {peak:,} KiB ({peak - at_once:+,}), the 7 after it read: {read}")
                target(read and peak <= at_once + MAX_TOKEN_KIB,
                       f"a long token of {name} costs at most {MAX_TOKEN_KIB} KiB")

    return report(missed)


def report(missed):
    """Says whether every target was met. Returns the exit status."""
    if missed:
        print(f"{len(missed)} target(s) missed")
        return 1
    print("every target met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
