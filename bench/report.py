#!/usr/bin/env python3
"""Prints bench/run's table from the figures it left in its scratch directory:
FILE.json from alternate.py for each comparison, NAME.rss for each peak memory,
NAME.instructions for each count of instructions.

    report.py WORK
"""
import json
import os
import sys

LINE = "{:<34} {:>10} {:>10} {:<8} {:>6} {:>6}  {:<8} {}"


def main():
    work = sys.argv[1]

    def compared(file):
        with open(f"{work}/{file}.json") as figures:
            return json.load(figures)

    def kib(name):
        with open(f"{work}/{name}.rss") as figure:
            return int(figure.read())

    met = total = 0

    def report(label, value, reference_value, reference, ratio, goal, strict=False, cpu_ratio=None):
        """A row; ms figures are floats, KiB figures ints."""
        nonlocal met, total
        ok = ratio < goal if strict else ratio <= goal
        met += ok
        total += 1
        unit = (lambda v: f"{v:.2f} ms") if isinstance(value, float) else (lambda v: f"{v} KiB")
        goal_text = f"< {goal:.2f}x" if strict else f"<= {goal:.2f}x"
        cpu_text = "" if cpu_ratio is None else f"{cpu_ratio:.2f}x"
        print(LINE.format(label, unit(value), unit(reference_value), reference, f"{ratio:.2f}x", cpu_text,
                          goal_text, "met" if ok else "missed"))

    def timed(label, file, reference, goal, strict=False):
        figures = compared(file)
        name = next(key for key in figures if key not in (reference, "ratio", "cpu"))
        report(label, figures[name], figures[reference], reference, figures["ratio"], goal, strict,
               figures["cpu"]["ratio"])

    def memory(label, name, reference):
        value, reference_value = kib(name), kib(reference)
        report(label, value, reference_value, "curl", value / reference_value, 1.0, strict=True)

    print()
    print(LINE.format("measure", "pelkor", "reference", "", "ratio", "cpu", "goal", "result"))
    timed("pelkor --help", "help", "hello", 1.3)
    timed("pelkor __complete --p", "completion", "hello", 1.3)
    timed("pelkor --priority loud hi", "refused", "hello", 1.3)
    timed("send, one-certificate file", "file-floor", "floor", 0.95)
    timed("send, one-certificate file", "file-curl", "curl", 1.0, strict=True)
    timed("send, system store", "system-floor", "floor", 0.95)
    timed("send, system store", "system-curl", "curl", 0.6)
    memory("peak memory, one-certificate file", "file-send", "file-curl")
    memory("peak memory, system store", "system-send", "system-curl")
    print(f"\ntimes: medians of each command's elapsed times; ratio: the median of the ratios of the runs "
          f"made back to back (500 pairs per start-up, 150 per send), of their elapsed times and (cpu) of "
          f"their processor times; the goals are on the elapsed times; memory: median maximum resident set of "
          f"15 runs (the floor's: {kib('file-floor')} KiB with the file, {kib('system-floor')} KiB with "
          f"the store); goals met: {met} of {total}")

    def count(name):
        with open(f"{work}/{name}.instructions") as figure:
            return int(figure.read())

    print()
    print(LINE.format("instructions per send (callgrind)", "pelkor", "floor", "", "ratio", "", "", ""))
    for label, setup in (("one-certificate file", "file"), ("system store", "system")):
        value, reference_value = count(f"{setup}-send"), count(f"{setup}-floor")
        print(LINE.format(label, f"{value / 1e6:.2f} M", f"{reference_value / 1e6:.2f} M", "",
                          f"{value / reference_value:.2f}x", "", "", ""))

    if not os.path.exists(f"{work}/baseline-send.json"):
        return
    print()
    print(LINE.format("against the baseline", "pelkor", "baseline", "", "ratio", "cpu", "goal", "result"))
    # A few per cent is the noise of a shared machine, so "no slower" allows 5 %.
    for label, file in (("pelkor --help", "help"), ("pelkor __complete --p", "completion"),
                        ("pelkor --priority loud hi", "refused"), ("send, one-certificate file", "send")):
        timed(label, f"baseline-{file}", "baseline", 1.05)
    value, reference_value = kib("file-send"), kib("baseline-send")
    report("peak memory of a send", value, reference_value, "", value / reference_value, 1.05)


if __name__ == "__main__":
    main()
