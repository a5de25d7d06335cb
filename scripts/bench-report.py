#!/usr/bin/env python3
"""Turns Google Benchmark JSON files into the goals table (printed) and
docs/performance.md.

    bench-report.py [--markdown FILE] RESULT.json...

Times are CPU times of the benchmark thread (kernel time included), taken from
the repetition with the shortest wall-clock time when there are several: other
work on the machine stretches the wall clock far more than these, and the
least disturbed repetition is the one it stretched least.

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
    """Benchmark runs by name ("BM_ReadFeed/100000"): of repeated runs the one
    with the shortest wall-clock time, the least disturbed by other work."""

    def __init__(self, paths):
        self.runs = {}
        self.aggregates = {}
        self.context = {}
        self.repetitions = {}
        self.loads = {}
        for path in paths:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
            self.context = self.context or data.get("context", {})
            program = os.path.splitext(os.path.basename(path))[0]
            self.loads[program] = data.get("context", {}).get("load_avg", [0])[0]
            for run in data["benchmarks"]:
                if run.get("error_occurred"):
                    raise SystemExit(f"{run['name']}: {run.get('error_message')}")
                name = run.get("run_name", run["name"])
                if run.get("run_type") == "aggregate":
                    self.aggregates[(name, run.get("aggregate_name"))] = run
                else:
                    self.repetitions.setdefault(name, []).append(run)
        for name, runs in self.repetitions.items():
            self.runs[name] = min(runs, key=lambda run: run["real_time"])

    def has(self, name):
        return name in self.runs

    def seconds(self, name):
        run = self.runs[name]
        return run["cpu_time"] * UNIT_SECONDS[run["time_unit"]]

    def real_seconds(self, name):
        """Wall-clock time, or the time a benchmark measured itself."""
        run = self.runs[name]
        return run["real_time"] * UNIT_SECONDS[run["time_unit"]]

    def mb_per_s(self, name):
        return self.runs[name]["bytes"] / self.seconds(name) / 1e6

    def counter(self, name, counter, default=None):
        if default is not None:
            return self.runs[name].get(counter, default)
        return self.runs[name][counter]

    def aggregate_counter(self, name, aggregate, counter):
        """A counter's aggregate over the repetitions ("max"), else its only value."""
        run = self.aggregates.get((name, aggregate), self.runs[name])
        return run[counter]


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


def step_to_1m(results, benchmark):
    """How many times the 100k records' time the 1M records take, or None."""
    small, large = f"{benchmark}/100000", f"{benchmark}/1000000"
    if not (results.has(small) and results.has(large)):
        return None
    return results.seconds(large) / results.seconds(small)


def linearity(results):
    ratio = step_to_1m(results, "BM_ReadFeed")
    if ratio is None:
        return None
    text = f"{ratio:.1f}×"
    # The '<' count does the least work per byte there is: how much more
    # than 10x it takes is what leaving the caches alone costs.
    count = step_to_1m(results, "BM_CountLt")
    if count is not None:
        text += f" (the '<' count over the same feeds: {count:.1f}×)"
    return text, ratio <= 11


# --- Goals 2-5: board, sorting, report, feed load -----------------------------

FILL_ROWS, FILL_BATCH, FILL_STANDARD = (
    "BM_BoardFillRows",
    "BM_BoardFillBatch",
    "BM_StandardItemFill",
)
MEMORY = {
    "AddMatchRow": "BM_BoardMemory/0/iterations:1",
    "AddMatchRows": "BM_BoardMemory/1/iterations:1",
    "QStandardItemModel": "BM_BoardMemory/2/iterations:1",
}
SORTS = {"Home (text)": "BM_BoardSort/3", "% of 1 (number)": "BM_BoardSort/7"}
REPORT = "BM_Report"
LOAD = "BM_LoadFeed/iterations:4/manual_time"
LOAD_1M = "BM_LoadFeedPeak/iterations:1/manual_time"
REFRESH = "BM_Refresh/iterations:4/manual_time"


def ms(seconds):
    return f"{seconds * 1e3:,.0f} ms"


def fill_time(results):
    if not (results.has(FILL_ROWS) and results.has(FILL_BATCH)):
        return None
    rows, batch = results.seconds(FILL_ROWS), results.seconds(FILL_BATCH)
    text = f"{ms(rows)} row by row, {ms(batch)} in one batch (as the feed load)"
    return text, rows < 0.150 and batch < 0.150


def fill_versus_standard(results):
    if not all(results.has(name) for name in (FILL_ROWS, FILL_BATCH, FILL_STANDARD)):
        return None
    standard = results.seconds(FILL_STANDARD)
    rows = standard / results.seconds(FILL_ROWS)
    batch = standard / results.seconds(FILL_BATCH)
    text = (
        f"QStandardItemModel {ms(standard)}: {rows:.1f}× faster row by row, "
        f"{batch:.1f}× in one batch"
    )
    return text, rows >= 5 and batch >= 5


def memory_ratio(results, name, counter="resident"):
    return results.counter(name, counter) / results.counter(name, "feed_bytes")


def fill_memory(results):
    if not all(results.has(name) for name in MEMORY.values()):
        return None
    batch, rows = MEMORY["AddMatchRows"], MEMORY["AddMatchRow"]
    text = (
        f"{results.counter(batch, 'resident') / 1e6:,.1f} MB for "
        f"{results.counter(batch, 'feed_bytes') / 1e6:,.1f} MB of records: "
        f"{memory_ratio(results, batch):.2f}× in one batch, "
        f"{memory_ratio(results, rows, 'resident_trimmed'):.2f}× row by row "
        f"({memory_ratio(results, rows):.2f}× before the allocator trims its freed memory); "
        f"QStandardItemModel {memory_ratio(results, MEMORY['QStandardItemModel']):.1f}×"
    )
    # The board's own memory: what a row-by-row fill leaves over is the freed
    # growth of its row list, kept by the allocator for the process.
    return text, memory_ratio(results, batch) <= 2 and (
        memory_ratio(results, rows, "resident_trimmed") <= 2
    )


def sorting(results):
    if not all(results.has(name) for name in SORTS.values()):
        return None
    times = {label: results.seconds(name) for label, name in SORTS.items()}
    text = ", ".join(f"{label} {ms(t)}" for label, t in times.items())
    return text, all(t < 0.100 for t in times.values())


def report(results):
    if not results.has(REPORT):
        return None
    total = results.real_seconds(REPORT)
    steps = ", ".join(
        f"{label} {results.counter(REPORT, counter):,.0f}"
        for label, counter in (
            ("rows", "rows_ms"),
            ("bytes", "bytes_ms"),
            ("file", "write_ms"),
        )
    )
    return f"{ms(total)} wall clock ({steps} ms; freeing the rest)", total < 0.300


def load_time(results):
    if not results.has(LOAD):
        return None
    total = results.real_seconds(LOAD)
    receipt = results.counter(LOAD, "from_receipt_ms")
    first = results.counter(LOAD, "first_load_ms") / 1e3
    later = results.counter(LOAD, "later_loads_ms") / 1e3
    text = (
        f"{ms(total)} from the server's last byte over the window's four loads: its first "
        f"{ms(first)} (no earlier board to build into), the three radio changes after it "
        f"{ms(later)} ({receipt:,.0f} ms from the client's receipt of it; "
        f"{results.counter(LOAD, 'rows'):,.0f} rows); what moved ready "
        f"{results.counter(LOAD, 'finished_ms'):,.0f} ms after the last byte"
    )
    return text, first <= 0.100 and later <= 0.100


def peak_memory(results):
    if not results.has(LOAD_1M):
        return None
    feed = results.counter(LOAD_1M, "bytes")
    # The process's peak over every load it made: the largest value counts.
    peak = results.aggregate_counter(LOAD_1M, "max", "peak")
    steps = ", ".join(
        f"{results.counter(LOAD_1M, counter) / 1e6:,.0f} MB {label}"
        for label, counter in (
            ("before the load", "resident_start"),
            ("at the last byte", "resident_last_byte"),
            ("at the count label", "resident_label"),
        )
    )
    text = (
        f"{peak / feed:.2f}× ({peak / 1e6:,.0f} MB at the peak for {feed / 1e6:,.0f} MB of feed; "
        f"{steps}); last byte to count label {ms(results.real_seconds(LOAD_1M))}, "
        f"{results.counter(LOAD_1M, 'rows'):,.0f} rows"
    )
    return text, peak <= 3 * feed


def load_stall(results):
    if not results.has(LOAD):
        return None
    stall = results.aggregate_counter(LOAD, "max", "stall_ms")
    cpu = results.aggregate_counter(LOAD, "max", "stall_cpu_ms")
    download_stall = results.aggregate_counter(LOAD, "max", "download_stall_ms")
    download = results.counter(LOAD, "download_ms")
    size = results.counter(LOAD, "bytes") / 1e6
    text = (
        f"{stall:,.0f} ms at most, of which the window's thread ran {cpu:,.0f} ms at most "
        f"(during the download {download_stall:,.0f} ms; downloading {size:,.1f} MB took "
        f"{download:,.0f} ms)"
    )
    return text, stall <= 50


def refresh_cpu(results):
    if not results.has(REFRESH):
        return None
    cpu = results.real_seconds(REFRESH)
    wall = results.counter(REFRESH, "wall_ms")
    text = (
        f"{ms(cpu)} of CPU time in all threads ({wall:,.0f} ms wall clock to the count label; "
        f"{results.counter(REFRESH, 'rows'):,.0f} rows)"
    )
    return text, cpu <= 0.200


# --- The odds history ------------------------------------------------------------

HISTORY_RECORD = "BM_HistoryRecordLoad/iterations:40/manual_time"
HISTORY_AGED = "BM_HistoryRecordLoad_After100Loads/iterations:40/manual_time"
HISTORY_QUIET = "BM_HistoryRecordLoad_NothingMoved/manual_time"
HISTORY_FIRST = "BM_HistoryFirstLoad/manual_time"
HISTORY_CHART = "BM_HistoryChartQuery"

HISTORY_NOTES = (
    "`bench_history` hands the recorder a 100k-record feed of the demo's generator as the "
    "loader does (`feedLoaded` with the feed's bytes, shared, not copied); the recorder's own "
    "thread reads the records (its reading is in every figure) and writes them into a file in "
    "a temporary folder. Recording: 100k matches seen once before the timing, then each load "
    "moves the odds of another tenth of them since the load before (every match once in ten "
    "loads); the time runs from the hand-over to the load's "
    "commit (wall clock), beside the CPU time of the whole process over the same span. The same "
    "load into a file that already holds 100 such loads, a load in which nothing moved, and a "
    "first load into a new file (every match's first sight) are shown beside it. The chart's "
    "query: a file of 10 million points written by the recorder itself, load after load (the "
    "charted match and 999 of 20,000 others move in each of 10,000 loads), kept beside the "
    "program because writing it takes many minutes; each repetition opens a new "
    "`HistoryReader`, finds the match and reads its 10,000 points in time order. Bytes per point "
    "are that file's size (its WAL folded in) over its points."
)


def history_run(results, name):
    """The mean of a run of loads, with the loads that move points apart."""
    text = (
        f"{ms(results.real_seconds(name))} wall clock, "
        f"{results.counter(name, 'cpu_ms'):,.0f} ms CPU a load on average"
    )
    if results.counter(name, "moves", 0):
        text += (
            f" (of {results.counter(name, 'moves'):,.0f} loads that moved the recent points: "
            f"{results.counter(name, 'move_ms'):,.0f} ms wall clock, "
            f"{results.counter(name, 'move_cpu_ms'):,.0f} ms CPU; the others "
            f"{results.counter(name, 'other_ms'):,.0f} ms, "
            f"{results.counter(name, 'other_cpu_ms'):,.0f} ms CPU)"
        )
    return text


def history_record(results):
    if not results.has(HISTORY_RECORD):
        return None
    total = results.real_seconds(HISTORY_RECORD)
    text = (
        "from the hand-over to the commit, the recorder's own reading of the feed included, "
        f"CPU in all threads: young file {history_run(results, HISTORY_RECORD)}"
    )
    others = []
    if results.has(HISTORY_AGED):
        others.append(f"into a file of 100 loads {history_run(results, HISTORY_AGED)}")
    if results.has(HISTORY_QUIET):
        others.append(
            f"nothing moved {results.counter(HISTORY_QUIET, 'cpu_ms'):,.0f} ms CPU"
        )
    if results.has(HISTORY_FIRST):
        others.append(
            f"first sight of 100k matches {ms(results.real_seconds(HISTORY_FIRST))} "
            f"({results.counter(HISTORY_FIRST, 'cpu_ms'):,.0f} ms CPU)"
        )
    if others:
        text += "; " + "; ".join(others)
    aged = results.real_seconds(HISTORY_AGED) if results.has(HISTORY_AGED) else 0
    return text, total <= 0.200 and aged <= 0.200


def history_chart(results):
    if not results.has(HISTORY_CHART):
        return None
    total = results.real_seconds(HISTORY_CHART)
    text = (
        f"{ms(total)} wall clock, {ms(results.seconds(HISTORY_CHART))} CPU "
        f"({results.counter(HISTORY_CHART, 'points_read'):,.0f} points of "
        f"{results.counter(HISTORY_CHART, 'file_points'):,.0f}, a new connection included)"
    )
    return text, total <= 0.100


def history_size(results):
    if not results.has(HISTORY_CHART):
        return None
    size = results.counter(HISTORY_CHART, "bytes_per_point")
    return f"{size:.1f} bytes (the file of the chart's query)", size <= 60


CHART_WINDOW = "BM_ChartWindowOpen"


def chart_open(results):
    if not results.has(HISTORY_CHART) or not results.has(CHART_WINDOW):
        return None
    query = results.real_seconds(HISTORY_CHART)
    window = results.real_seconds(CHART_WINDOW)
    text = (
        f"{ms(query + window)} wall clock: the query {ms(query)}, the window made, laid out and "
        f"painted {ms(window)} ({ms(results.seconds(CHART_WINDOW))} CPU)"
    )
    return text, query + window <= 0.100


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
        "The count at 1M records runs at the machine's memory bandwidth, which differs more "
        "between machines than the reader does: 12 GB/s on the Xeon of the run of "
        "2026-12-12 13:06, which met the goal (0.10), about 34 GB/s on the EPYC of this "
        "run, while ReadFeed reads 1.2 and 1.8 GB/s there. " + MEMORY_BOUND,
    ),
    Goal(
        "1. … linear",
        "1M records ≤ 11 × the time of 100k",
        linearity,
        "The pass is linear by construction (each tag touches each record at most "
        "twice); what grows with the feed is the cost of memory: the 100k feed and its "
        "records (59 MB) stay in the caches between repetitions, the 1M ones (591 MB) do "
        "not, so the 1M feed is read from memory and its records are zeroed by the kernel "
        "and written back; the '<' count, which does nothing but read, shows the same "
        "step, larger.",
    ),
    Goal(
        "2. Board fill, 100k records (clear + AddMatchRow)",
        "< 150 ms",
        fill_time,
        "Every row is decoded from the feed's bytes, its three percentages parsed and "
        "coloured; the rows' memory is fresh after each clear, so the kernel zeroes it page "
        "by page.",
    ),
    Goal(
        "2. … beside QStandardItemModel",
        "≥ 5 × faster",
        fill_versus_standard,
        "QStandardItemModel reuses the memory its clear frees, while the board hands its "
        "rows back and takes fresh pages on each fill.",
    ),
    Goal(
        "2. … memory of the filled board",
        "≤ 2 × the feed bytes of its records",
        fill_memory,
        "A row keeps its texts as UTF-16, twice their bytes in the feed, beside 256 bytes of "
        "segment ends, colours and numbers; a board filled row by row also holds the spare "
        "capacity of its growing row list.",
    ),
    Goal(
        "3. Sorting 100k rows by a text and a number column",
        "< 100 ms each",
        sorting,
        "A stable sort of 100k keys, then every row moved once into its new place.",
    ),
    Goal(
        "4. Report of 100k rows built and written",
        "< 300 ms",
        report,
        "The rows are copied off the board as 1.2 million texts, one allocation each, before "
        "the bytes are written from them, and the file is synced to disk before it replaces "
        "the old one.",
    ),
    Goal(
        "5. LoadFeed, 100k records: last byte to count label",
        "≤ 100 ms",
        load_time,
        "The loads after the window's first build their rows over the rows the radio change "
        "took off the board, and a record that comes again unchanged keeps its row. The "
        "window's first load has no earlier board: its rows (about 41 MB for 93k rows) are "
        "fresh memory, and on this machine (a virtual one) every fresh 4 KiB page costs about "
        "11 µs to fault in (2.8 ms per MB, against 0.05 ms per MB to write memory already "
        "touched). The loader takes the room for the rows' table (about 16 MB) before the "
        "worker starts, and the observers' thread faults it in a batch ahead of the worker; "
        "the rows' texts (one allocation each, about 25 MB) are still faulted in by the worker "
        "as it builds them.",
    ),
    Goal(
        "5. … longest event-loop stall over the whole load",
        "≤ 50 ms",
        load_stall,
        "The stall is wall clock, so it also holds the time the window's thread waited for "
        "a core while other work ran; the CPU time the window's thread spent in the longest "
        "gap shows its own share (reading each chunk into the body, the swap of the rows, "
        "the paint).",
    ),
    Goal(
        "5. LoadFeed, 1M records: the process's peak memory",
        "≤ 3 × the feed bytes",
        peak_memory,
        "The body, the board's rows (about 1.4 × the feed bytes of their records) and the "
        "process's own memory add up to most of it.",
    ),
    Goal(
        "6. One refresh of 100k records, 10 % of the odds moved",
        "≤ 200 ms CPU",
        refresh_cpu,
        "The odds history records every refresh on a thread of its own: a load costs it "
        "about 40 ms of CPU, and one load in 20 moves its recent points into the table "
        "ordered by match, which costs about 0.4 s in a young file and 0.9 s in a file of "
        "100 loads (goal 7). A refresh that comes with such a move costs that much more; "
        "averaged over 20 loads the history's share is 55 to 81 ms, some 15 to 40 ms more "
        "than in the figure. The rest: reading the answer once and building the rows over "
        "the last refresh's, keeping the rows of the records that came again (about 35 ms on "
        "the loader's worker), the memory of what moved (about 10 ms on the observers' "
        "thread), the download (about 20 ms in Qt's network thread and the kernel, and the "
        "copy into the body on the window's thread), the swap and the paint. With the "
        "refresh on, the answer is read into the last one's memory and the rows are built "
        "over the last ones, so a refresh takes almost no fresh memory.",
    ),
    Goal(
        "7. History: recording a load of 100k records, 10 % moved",
        "≤ 200 ms on the worker thread",
        history_record,
        "A load's points are appended to `points_recent`, a small table in load order whose "
        "pages and index stay in the page cache; when it holds 200,000 points (20 such loads), "
        "one load's transaction moves them into `points_settled`, ordered by match, in one "
        "pass, so each page there is rewritten once for 20 loads instead of once per load "
        "(before, a load into a file of 100 loads cost about 200 ms of CPU, against 60 ms in a "
        "young one). The figure is the mean of a run of 40 loads, two of which move: the "
        "moving load itself takes about a second (a burst on the recorder's own thread, at "
        "nice 10, which the board never waits for). The recorder's thread competes for the "
        "two cores with the rest of the machine's work, which stretches the wall clock beyond "
        "the CPU figure.",
    ),
    Goal(
        "8. History: the chart's query, 10k points of one match in a file of 10M points",
        "≤ 100 ms",
        history_chart,
        "A range of the primary key of each of the two tables of points (through the view "
        "`points`) read through Qt SQL, one QVariant per value.",
    ),
    Goal(
        "9. History: file size per point",
        "≤ 60 bytes",
        history_size,
        "A point takes about 49 bytes in its page (three 8-byte REALs, the match, the time, "
        "the score and the status, and SQLite's cell header); the table is ordered by match "
        "while points arrive in time order, so its pages split and fill to about 85 %.",
    ),
    Goal(
        "Chart: opening the odds history of a match with 10k points in a file of 10M points",
        "≤ 100 ms",
        chart_open,
        "The history's query (above) and `bench_chart`'s window of 10,000 points, each line "
        "thinned to 1,024 columns before Qt Charts draws it.",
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


def board_rows(results):
    """(what, time) for each board, sort, report and load benchmark present."""
    named = [
        ("Board fill, clear + AddMatchRow row by row", FILL_ROWS, results.seconds),
        ("Board fill, clear + AddMatchRows (one batch)", FILL_BATCH, results.seconds),
        ("QStandardItemModel fill, the same cells", FILL_STANDARD, results.seconds),
        ("A refresh's rows, read and built over the last refresh's (20 % of records new)",
         "BM_BoardRefreshRows/0", results.seconds),
        ("… over rows of which none is kept (every record new)", "BM_BoardRefreshRows/1",
         results.seconds),
        *((f"Sort by {label}", name, results.seconds) for label, name in SORTS.items()),
        ("Report built and written (wall clock)", REPORT, results.real_seconds),
        ("LoadFeed, server's last byte to count label (wall clock)", LOAD, results.real_seconds),
        ("Refresh, CPU time in all threads", REFRESH, results.real_seconds),
        ("Memory of what moved, first sight of 100k matches", "BM_MarketMemory_FirstLoad",
         results.seconds),
        ("Memory of what moved, one refresh of 100k matches", "BM_MarketMemory_Refresh",
         results.seconds),
        ("… reading the feed alone, which both include", "BM_MarketMemory_ReadOnly",
         results.seconds),
        (
            "LoadFeed, 1M records, server's last byte to count label (wall clock)",
            LOAD_1M,
            results.real_seconds,
        ),
    ]
    return [
        (what, f"{seconds(name) * 1e3:,.1f} ms")
        for what, name, seconds in named
        if results.has(name)
    ]


def memory_rows(results):
    rows = []
    for label, name in MEMORY.items():
        if not results.has(name):
            continue
        rows.append(
            (
                label,
                f"{results.counter(name, 'resident') / 1e6:,.1f} MB",
                f"{memory_ratio(results, name):.2f}×",
                f"{results.counter(name, 'resident_trimmed') / 1e6:,.1f} MB",
                f"{results.counter(name, 'heap') / 1e6:,.1f} MB",
            )
        )
    return rows


BOARD_NOTES = """The board benchmarks take the first 100k records of a generated feed that "All" admits, read into views beforehand (reading is goal 1), so each fill decodes every field from the feed's bytes. A fill's time includes the clear of the previous fill. The QStandardItemModel holds the same cells, checked cell by cell once: the texts, the three percentages as numbers, the flag cell's league hint and the background colours; it is given every advantage (one brush per colour, no background where a cell keeps the window colour) and no view is attached to either model. Each sort starts from the board in feed order, refilled outside the timing. A refresh's rows (`BM_BoardRefreshRows`) are read from a feed, filtered and built as the loader's worker does, over the rows of the feed before the last one (each feed moves the odds of another tenth of the matches, so 20 % of the records differ from those rows): a record that comes again takes the row built from it, found by a seeded hash of its fields; the second figure builds over rows none of which can be kept (every match moved), which is what each refresh cost before. The report is `ReportRows(board)` (the rows read through the board's public cells), `ReportBytes` written straight from those rows, and `WriteReportFile` into a temporary directory; its time includes freeing what the steps pass between them. The feed load runs in the real window, shown offscreen, against a server on 127.0.0.1 on a thread of its own that answers every request with the 100k-record feed; its time runs from the server's last byte handed to the system (or the client's receipt of it, if that comes first) to the count label, set by the board's signal that it holds the new rows; `feedLoadFinished` comes once the observers (the memory of what moved, the alerts) have seen the load too, and its time is shown beside it. One window makes four loads: its first, which finds no earlier board, and three radio changes, each of which builds its rows over the board it cleared. A 10 ms timer measures the event loop's longest stall from the request's start (the old board's clear included) to 50 ms after the count label (the new rows painted), and the CPU time the window's thread spent in that gap (clock_gettime of the thread). Reading, filtering and building the rows run on the loader's worker thread, which hands each batch of records it reads to the observers on a thread of their own, so the answer is read once; the window's thread takes the finished rows in one step. A load that finds no rows to build over (the window's first) takes the room for its rows before the worker starts, and the observers' thread faults that room in a batch ahead of the worker. The refresh (`bench_refresh`) chooses the 30 s refresh, loads the 100k-record feed once, then refreshes it with F5's road: the server answers first with the feed, then at each refresh with the answer before with the three current odds of another tenth of the matches moved (so the market never returns to where it was two loads before); with a refresh interval set, the loader reads each answer into the last one's memory and builds the rows over the rows that left the board at the last refresh, keeping those of the records that came again unchanged. Its time is the process's CPU time (getrusage, every thread, user and system) from the refresh's start to 300 ms after its count label (the old rows freed, the new ones painted), less the CPU time of the server's thread (clock_gettime of that thread). The 1M-record load runs in a program of its own (`bench_loadfeed_1m`), one load in a fresh window per repetition, against a server in a child process forked before any thread starts, so that /proc/self/status's VmHWM (the peak resident memory) is the client's alone; the resident memory (VmRSS) is also read before the load, at the last byte and at the count label. The peak comes while the board is filled, when the body and the rows are held together: the reply's read buffer (1 MiB) keeps Qt's network thread from reading ahead of the window's thread, so the download holds little more than the body itself (before that buffer, the reply held a large part of the body in Qt's buffers when the window's thread fell behind, and the peak came during the download). Filling the board reads the records a few thousand at a time (their views never all exist at once), and the memory that the old board and the network thread's buffers leave free is handed back to the system before the download and before the fill."""

MEMORY_NOTES = """Resident memory (/proc/self/statm) before and after one fill of an empty model, the heap trimmed (malloc_trim) before it. "Resident" is what the process holds after the fill, memory the allocator freed but kept included; "trimmed" the same once the allocator has handed its free pages back; "heap" the bytes allocated and not freed. The ratio is resident memory over the feed bytes of the records ("<match" to "</match>")."""

BOARD_HEADER = ("Benchmark, 100k records", "Time")
MEMORY_HEADER = ("Fill", "Resident", "× feed bytes", "Trimmed", "Heap")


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
        f"- Load average at the start and the end of the run: {load[0]:.2f}, {load[1]:.2f}; "
        "at the start of each program: "
        + ", ".join(f"{program} {value:.2f}" for program, value in sorted(results.loads.items()))
        + " (other work on the machine shares its two cores and its memory bandwidth)",
        f"- Each figure is taken from the repetition, of {repetitions}, with the shortest wall "
        "clock: the one least disturbed by other work. Times are CPU time of the benchmark "
        "thread, kernel time included, except where marked wall clock; MB = 10⁶ bytes.",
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
            "(parse_default, the bytes taken as UTF-8 unconverted, the same at every size), on "
            "a fresh copy of the feed made outside the timing; the parse's status is checked "
            "and a failed parse stops the benchmark. Its DOM (a 64-byte node for each element "
            "and each text, about seven times the feed) goes into one block of memory that a "
            "first parse sized and that was written through, in huge pages, before the timing: "
            "given fresh memory on every parse, the figure was the machine's page faults (56 "
            "to 251 MB/s on two machines of one kind, 5.3× to 28× behind ReadFeed). ReadFeed "
            "still takes fresh memory for its records (272 bytes each, in huge pages) on every "
            "call, so the comparison leans towards pugixml.",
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
    board = board_rows(results)
    if board:
        parts += ["## Board, report and feed load", "", BOARD_NOTES, ""]
        parts += [markdown_table(BOARD_HEADER, board), ""]
    if results.has(HISTORY_CHART) or results.has(HISTORY_RECORD):
        parts += ["## Odds history", "", HISTORY_NOTES, ""]
    memory = memory_rows(results)
    if memory:
        parts += ["### Memory of the filled board", "", MEMORY_NOTES, ""]
        parts += [markdown_table(MEMORY_HEADER, memory), ""]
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
