#!/usr/bin/env python3
"""Times two commands in alternation, so that a busy or drifting machine
weighs on both alike (timing one command's runs, then the other's, would not).

    alternate.py --runs N --out FILE NAME-A 'COMMAND A' NAME-B 'COMMAND B'

Runs without a shell, standard streams on the null device, in the
environment it was given, and writes to FILE the median milliseconds of each,
{"NAME-A": ..., "NAME-B": ...}, and under "ratio" the median of the ratios
A/B of the runs made back to back: a slow stretch of the machine then weighs
on one pair's two runs, not on the comparison.  The same for the processor
time (user and system) of each run, under "cpu": on a machine busy with other
work the elapsed time also counts the waits for a processor.
"""
import argparse
import json
import os
import shlex
import statistics
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("pairs", nargs=4)
    options = parser.parse_args()
    names = options.pairs[0::2]
    commands = [shlex.split(command) for command in options.pairs[1::2]]
    null = os.open(os.devnull, os.O_RDWR)
    streams = [(os.POSIX_SPAWN_DUP2, null, fd) for fd in (0, 1, 2)]

    def run_once(argv):
        """Elapsed and processor milliseconds."""
        started = time.perf_counter_ns()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=streams)
        _, status, usage = os.wait4(pid, 0)
        elapsed = (time.perf_counter_ns() - started) / 1e6
        if os.waitstatus_to_exitcode(status) not in (0, 2):
            raise SystemExit(f"alternate: {shlex.join(argv)} ended with status {status}")
        return elapsed, (usage.ru_utime + usage.ru_stime) * 1000

    times = [[], []]
    cpu = [[], []]
    for run in range(options.runs):
        # Each goes first half of the time.
        order = (0, 1) if run % 2 == 0 else (1, 0)
        for which in order:
            elapsed, processor = run_once(commands[which])
            times[which].append(elapsed)
            cpu[which].append(processor)
    figures = {name: statistics.median(values) for name, values in zip(names, times)}
    figures["ratio"] = statistics.median(a / b for a, b in zip(*times))
    figures["cpu"] = {name: statistics.median(values) for name, values in zip(names, cpu)}
    figures["cpu"]["ratio"] = statistics.median(a / b for a, b in zip(*cpu))
    with open(options.out, "w") as out:
        json.dump(figures, out)


if __name__ == "__main__":
    main()
