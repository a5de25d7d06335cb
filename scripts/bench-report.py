#!/usr/bin/env python3
"""Turns Google Benchmark JSON files into the goals table (printed) and
docs/performance.md.

    bench-report.py [--markdown FILE] RESULT.json...

Times are CPU times of the benchmark thread (kernel time included), the median
of the repetitions when there are several: other work on the machine stretches
the wall clock far more than these.

Each goal is a Goal in GOALS. Its `measure` takes the results and returns
(measured text, met), or None while its benchmarks are missing, which shows
"not measured yet"; a goal without `measure` is not measured yet. To add a
measurement, add its benchmark to a bench/bench_* program and give its Goal a
`measure` (and a `held_back` text for when the goal is missed).
"""

import argparse
import datetime
import json
import os
import platform
import subprocess
import sys

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
FEED_SIZES = [1000, 10000, 100000, 1000000]


class Results:
    """Benchmark runs by name ("BM_ReadFeed/100000"), the median when repeated."""

    def __init__(self, paths):
        self.runs = {}
        self.context = {}
        for path in paths:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
            self.context = self.context or data.get("context", {})
            for run in data["benchmarks"]:
                if run.get("error_occurred"):
                    raise SystemExit(f"{run['name']}: {run.get('error_message')}")
                name = run.get("run_name", run["name"])
                if run.get("run_type") == "aggregate":
                    if run.get("aggregate_name") == "median":
                        self.runs[name] = run
                else:
                    self.runs.setdefault(name, run)

    def has(self, name):
        return name in self.runs

    def seconds(self, name):
        run = self.runs[name]
        return run["cpu_time"] * UNIT_SECONDS[run["time_unit"]]

    def mb_per_s(self, name):
        return self.runs[name]["bytes"] / self.seconds(name) / 1e6

    def counter(self, name, counter):
        return self.runs[name][counter]


def size_label(records):
    return f"{records // 1000000}M" if records >= 1000000 else f"{records // 1000}k"


def mbs(value):
    return f"{value:,.0f} MB/s"


def feed_names(records):
    return (f"BM_ReadFeed/{records}", f"BM_CountLt/{records}", f"BM_Pugixml/{records}")


def feed_sizes(results):
    return [n for n in FEED_SIZES if all(results.has(name) for name in feed_names(n))]


# --- Goal 1: feed reading -----------------------------------------------------


def reading_speed(results):
    sizes = [n for n in (100000, 1000000) if n in feed_sizes(results)]
    if not sizes:
        return None
    speeds = [results.mb_per_s(f"BM_ReadFeed/{n}") for n in sizes]
    text = ", ".join(f"{mbs(s)} ({size_label(n)})" for n, s in zip(sizes, speeds))
    return text, all(s >= 1000 for s in speeds)


def versus_pugixml(results):
    sizes = feed_sizes(results)
    if not sizes:
        return None
    ratios = [
        results.mb_per_s(f"BM_ReadFeed/{n}") / results.mb_per_s(f"BM_Pugixml/{n}") for n in sizes
    ]
    text = ", ".join(f"{r:.1f}× ({size_label(n)})" for n, r in zip(sizes, ratios))
    return text, all(r >= 1 for r in ratios)


def versus_count(results):
    sizes = feed_sizes(results)
    if 1000000 not in sizes:
        return None
    ratios = {
        n: results.mb_per_s(f"BM_ReadFeed/{n}") / results.mb_per_s(f"BM_CountLt/{n}")
        for n in sizes
    }
    text = ", ".join(f"{ratios[n]:.2f} ({size_label(n)})" for n in sizes)
    return text, ratios[1000000] >= 0.1


def linearity(results):
    if not (results.has("BM_ReadFeed/100000") and results.has("BM_ReadFeed/1000000")):
        return None
    ratio = results.seconds("BM_ReadFeed/1000000") / results.seconds("BM_ReadFeed/100000")
    return f"{ratio:.1f}×", ratio <= 11


class Goal:
    """A row of the goals table. `measure(results)` returns (measured text, met),
    or None while the goal's benchmarks are missing; `held_back` says what keeps
    the goal out of reach when it is missed."""

    def __init__(self, name, target, measure=None, held_back=""):
        self.name, self.target, self.measure, self.held_back = name, target, measure, held_back


MEMORY_BOUND = (
    "At 1M records neither the feed nor its records (272 bytes each) fit in the caches: "
    "the records are zeroed by the kernel and then written, and the feed is read from "
    "memory, whose bandwidth the machine's other work shares."
)

GOALS = [
    Goal(
        "1. Feed reading (cut + read every record)",
        "≥ 1 GB/s at 100k and 1M records",
        reading_speed,
        MEMORY_BOUND,
    ),
    Goal("1. … beside pugixml's DOM parse", "at least as fast, at every size", versus_pugixml),
    Goal(
        "1. … beside the vectorised count of '<'",
        "≥ 0.10 of it at 1M records (memory-bound)",
        versus_count,
        MEMORY_BOUND,
    ),
    Goal("1. … linear", "1M records ≤ 11 × the time of 100k", linearity, MEMORY_BOUND),
    Goal(
        "2. Board fill, 100k records",
        "< 150 ms, ≥ 5 × faster than QStandardItemModel, memory ≤ 2 × feed bytes",
    ),
    Goal("3. Sorting 100k rows by a text and a number column", "< 100 ms each"),
    Goal("4. Report of 100k rows built and written", "< 300 ms"),
    Goal(
        "5. LoadFeed, 100k records, last byte to count label",
        "< 400 ms; event loop never blocked > 100 ms",
    ),
]


def goal_outcomes(results):
    """(goal, measured text, met or None) for every goal."""
    outcomes = []
    for goal in GOALS:
        outcome = goal.measure(results) if goal.measure else None
        outcomes.append((goal, *(outcome or ("not measured yet", None))))
    return outcomes


def goal_rows(results):
    marks = {True: "yes", False: "**no**", None: ""}
    return [
        (goal.name, goal.target, measured, marks[met])
        for goal, measured, met in goal_outcomes(results)
    ]


def feed_rows(results):
    rows = []
    for n in feed_sizes(results):
        read, count, pugi = (results.mb_per_s(name) for name in feed_names(n))
        rows.append(
            (
                size_label(n),
                f"{results.counter(f'BM_ReadFeed/{n}', 'bytes') / 1e6:,.1f} MB",
                f"{results.seconds(f'BM_ReadFeed/{n}') * 1e3:,.2f} ms",
                mbs(read),
                mbs(count),
                mbs(pugi),
                f"{read / pugi:.1f}×",
                f"{read / count:.2f}",
            )
        )
    return rows


# --- Output -------------------------------------------------------------------


def text_table(header, rows):
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
    lines = [
        "  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip()
        for row in [header, ["-" * w for w in widths], *rows]
    ]
    return "\n".join(lines)


def markdown_table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def machine():
    cpu = platform.processor() or "unknown"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    cores = subprocess.run(["nproc"], capture_output=True, text=True, check=True).stdout.strip()
    return cpu, cores


GOAL_HEADER = ("Goal", "Target", "Measured", "Met")
FEED_HEADER = (
    "Records",
    "Feed",
    "ReadFeed time",
    "ReadFeed",
    "'<' count",
    "pugixml DOM",
    "ReadFeed / pugixml",
    "ReadFeed / count",
)


def markdown(results, load):
    cpu, cores = machine()
    mhz = results.context.get("mhz_per_cpu")
    runs = list(results.runs.values())
    repetitions = max((run.get("repetitions", 1) for run in runs), default=1)
    now = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    parts = [
        "# Performance",
        "",
        "Written by `scripts/bench`, which builds the benchmarks in Release and runs every "
        "`bench_*` program in `bench/`. Do not edit by hand.",
        "",
        f"- Date: {now}",
        f"- Machine: {cpu}" + (f" at {mhz / 1000:.1f} GHz" if mhz else "") + f", `nproc` = "
        f"{cores}, {platform.system()} {platform.release()}",
        f"- Load average at the start and the end of the run: {load[0]:.2f}, {load[1]:.2f} "
        "(other work on the machine shares its cores and memory bandwidth)",
        f"- Times are the median of {repetitions} repetitions, CPU time of the benchmark "
        "thread, kernel time included; MB = 10⁶ bytes.",
        "",
        "## Goals",
        "",
        markdown_table(GOAL_HEADER, goal_rows(results)),
        "",
    ]
    missed = [goal for goal, _, met in goal_outcomes(results) if met is False]
    if missed:
        parts += ["### Goals not reached", ""]
        parts += [f"- {goal.name}: {goal.held_back or 'not explained yet.'}" for goal in missed]
        parts += [""]
    rows = feed_rows(results)
    if rows:
        sizes = feed_sizes(results)
        largest = sizes[-1]
        per_record = results.counter(f"BM_ReadFeed/{largest}", "bytes") / largest
        count_label = results.runs[f"BM_CountLt/{largest}"].get("label", "")
        pugixml_label = results.runs[f"BM_Pugixml/{largest}"].get("label", "pugixml")
        parts += [
            "## Feed reading",
            "",
            f"The feeds come from the demo service's generator, about {per_record:.0f} bytes "
            "a record. `ReadFeed` cuts the feed and reads every record into a "
            "`MatchRecordView` (views into the feed). The count of '<' bytes is a vectorised "
            f"compare ({count_label}) over the same buffer: no reader that looks at every tag "
            f"can be faster. {pugixml_label} parses the same bytes into its DOM in place "
            "(parse_default), on a fresh copy of the feed made outside the timing.",
            "",
            markdown_table(FEED_HEADER, rows),
            "",
        ]
        cached = [
            n
            for n in sizes[:-1]
            if results.mb_per_s(f"BM_ReadFeed/{n}") < 0.1 * results.mb_per_s(f"BM_CountLt/{n}")
        ]
        if cached:
            parts += [
                f"Up to {size_label(cached[-1])} records the feed stays in the caches, where "
                "the '<' count runs at many times the speed of memory; a reader that stops at "
                "each of the 36 tags of a record and writes a 272-byte record for it does not "
                "keep within a tenth of that there. So the '<' goal is judged at 1M records, "
                "where the count is bound by memory.",
                "",
            ]
    return "\n".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", nargs="+", help="Google Benchmark JSON files")
    parser.add_argument("--markdown", help="write the report here")
    args = parser.parse_args()
    results = Results(args.results)
    print(text_table(GOAL_HEADER, goal_rows(results)))
    if args.markdown:
        load = (results.context.get("load_avg", [0])[0], os.getloadavg()[0])
        with open(args.markdown, "w", encoding="utf-8") as f:
            f.write(markdown(results, load))
        print(f"\nwritten to {args.markdown}", file=sys.stderr)


if __name__ == "__main__":
    main()
