#!/usr/bin/env python3
"""Turns Google Benchmark JSON files into the goals table (printed) and the
tables of docs/performance.md.

    bench-report.py [--markdown FILE] RESULT.json...

FILE is written by hand; the script only replaces the text between each
"<!-- bench:NAME -->" and "<!-- /bench:NAME -->" (run, goals, feed, board,
memory) with the run's tables.

Times are CPU times of the benchmark thread (kernel time included), taken from
the repetition with the shortest wall-clock time when there are several: other
work on the machine stretches the wall clock far more than these, and the
least disturbed repetition is the one it stretched least.

Each goal is a Goal in GOALS. Its `measure` takes the results and returns
(measured text, met), or None while its benchmarks are missing, which shows
"not measured yet"; a goal without `measure` is not measured yet. To add a
measurement, add its benchmark to a bench/bench_* program and give its Goal a
`measure`; what a goal's figure is made of is told in docs/performance.md.

A time is judged against a peer measured in the same run (pugixml, a
QStandardItemModel, reading the same feed, the board fill, ...), so that a
reader on another machine can judge it; the absolute times stay in the text.
Limits that do not depend on the machine (a frame at 60 Hz, bytes per point)
stay absolute. A Goal with judged=False is a reference: shown, never met or
missed.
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

# The feed of 100k records every load, refresh and history benchmark reads
# (the demo's generator, the same bytes in every program): reading it alone is
# the peer of what they do with it.
READ_100K = "BM_ReadFeed/100000"


def versus_pugixml(results):
    sizes = feed_sizes(results)
    if not sizes:
        return None
    ratios = [
        results.mb_per_s(f"BM_ReadFeed/{n}") / results.mb_per_s(f"BM_Pugixml/{n}") for n in sizes
    ]
    text = ", ".join(f"{r:.1f}× ({size_label(n)})" for n, r in zip(sizes, ratios))
    large = [n for n in (100000, 1000000) if n in sizes]
    if large:
        text += "; " + ", ".join(
            f"{mbs(results.mb_per_s(f'BM_ReadFeed/{n}'))} against "
            f"{mbs(results.mb_per_s(f'BM_Pugixml/{n}'))} at {size_label(n)}"
            for n in large
        )
    return text, all(r >= 1 for r in ratios)


def versus_count(results):
    """The reader's speed over the '<' count's, the memory's speed: shown
    beside the reading, not judged."""
    sizes = feed_sizes(results)
    if not sizes:
        return None
    ratios = {
        n: results.mb_per_s(f"BM_ReadFeed/{n}") / results.mb_per_s(f"BM_CountLt/{n}")
        for n in sizes
    }
    text = ", ".join(f"{ratios[n]:.2f} ({size_label(n)})" for n in sizes)
    largest = sizes[-1]
    text += f"; the count {mbs(results.mb_per_s(f'BM_CountLt/{largest}'))} at {size_label(largest)}"
    return text, None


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
LOAD_BIG = "BM_LoadFeedBigBoard/iterations:4/manual_time"
REFRESH = "BM_Refresh/iterations:4/manual_time"


# The bounds of the goals that were set in milliseconds, now over a peer from
# the same run: the milliseconds over the peer's time in the run of
# 2026-12-13 03:33 (reading the 100k feed 17.7 ms, the fill in one batch
# 43.8 ms), rounded to a tenth.
FILL_OVER_READING = 8.5  # 150 ms
SORT_OVER_FILL = 2.3  # 100 ms
LOAD_OVER_READING = 5.7  # 100 ms
REFRESH_OVER_READING = 11.3  # 200 ms of CPU
HISTORY_OVER_READING = 11.3  # 200 ms
# 300 ms over the fill and the save of the same bytes: 43.8 + 49 ms, the
# report's own file step in that run, which is the same QSaveFile save.
REPORT_OVER_PEERS = 3.2
# 100 ms over the same 10,000 points read from a file of their own: 6.4 ms of
# CPU on 2026-12-13 19:10, a run too busy for its wall clock, which on a quiet
# machine is its CPU time (the file is in the page cache).
CHART_QUERY_OVER_PEER = 15.6


def ms(seconds):
    return f"{seconds * 1e3:,.0f} ms"


def times(value, peer):
    """`value` over `peer`, as a reader of the goals table reads a ratio."""
    return f"{value / peer:.2f}×"


def fill_time(results):
    if not all(results.has(name) for name in (FILL_ROWS, FILL_BATCH, READ_100K)):
        return None
    rows, batch = results.seconds(FILL_ROWS), results.seconds(FILL_BATCH)
    reading = results.seconds(READ_100K)
    text = (
        f"{times(rows, reading)} row by row ({ms(rows)}), {times(batch, reading)} in one batch "
        f"({ms(batch)}, as the feed load); reading the feed {ms(reading)}"
    )
    return text, max(rows, batch) <= FILL_OVER_READING * reading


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
    if not all(results.has(name) for name in (*SORTS.values(), FILL_BATCH)):
        return None
    fill = results.seconds(FILL_BATCH)
    sorts = {label: results.seconds(name) for label, name in SORTS.items()}
    text = ", ".join(f"{label} {times(t, fill)} ({ms(t)})" for label, t in sorts.items())
    text += f"; the fill {ms(fill)}"
    return text, all(t <= SORT_OVER_FILL * fill for t in sorts.values())


REPORT_SAVE = "BM_ReportPeerSave"


def report(results):
    if not all(results.has(name) for name in (REPORT, REPORT_SAVE, FILL_BATCH)):
        return None
    total = results.real_seconds(REPORT)
    fill, save = results.seconds(FILL_BATCH), results.real_seconds(REPORT_SAVE)
    steps = ", ".join(
        f"{label} {results.counter(REPORT, counter):,.0f}"
        for label, counter in (
            ("rows", "rows_ms"),
            ("bytes", "bytes_ms"),
            ("file", "write_ms"),
        )
    )
    text = (
        f"{times(total, fill + save)} ({ms(total)} wall clock: {steps} ms, freeing the rest); "
        f"the fill {ms(fill)}, saving the same bytes {ms(save)}"
    )
    return text, total <= REPORT_OVER_PEERS * (fill + save)


def load_time(results):
    if not results.has(LOAD) or not results.has(READ_100K):
        return None
    total = results.real_seconds(LOAD)
    reading = results.seconds(READ_100K)
    receipt = results.counter(LOAD, "from_receipt_ms")
    first = results.counter(LOAD, "first_load_ms") / 1e3
    later = results.counter(LOAD, "later_loads_ms") / 1e3
    text = (
        f"its first {times(first, reading)}, the radio changes {times(later, reading)}; "
        f"reading the feed {ms(reading)}. "
        f"{ms(total)} from the server's last byte over the window's four loads: its first "
        f"{ms(first)} (no earlier board to build into), the three radio changes after it "
        f"{ms(later)} ({receipt:,.0f} ms from the client's receipt of it; "
        f"{results.counter(LOAD, 'rows'):,.0f} rows); what moved ready "
        f"{results.counter(LOAD, 'finished_ms'):,.0f} ms after the last byte"
    )
    return text, max(first, later) <= LOAD_OVER_READING * reading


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


def big_board_busy(results):
    """The window's thread's longest run of work over a load with the big
    board open, beside the same without it from the same run."""
    if not results.has(LOAD_BIG) or not results.has(LOAD):
        return None
    cpu = results.aggregate_counter(LOAD_BIG, "max", "stall_cpu_ms")
    alone = results.aggregate_counter(LOAD, "max", "stall_cpu_ms")
    stall = results.aggregate_counter(LOAD_BIG, "max", "stall_ms")
    text = (
        f"{cpu:,.0f} ms at most ({stall:,.0f} ms of wall clock); "
        f"{alone:,.0f} ms without the big board"
    )
    return text, cpu <= 16


def refresh_cpu(results):
    if not results.has(REFRESH) or not results.has(READ_100K):
        return None
    cpu = results.real_seconds(REFRESH)
    reading = results.seconds(READ_100K)
    wall = results.counter(REFRESH, "wall_ms")
    text = (
        f"{times(cpu, reading)}: {ms(cpu)} of CPU time in all threads ({wall:,.0f} ms wall clock "
        f"to the count label; {results.counter(REFRESH, 'rows'):,.0f} rows); "
        f"reading the feed {ms(reading)}"
    )
    return text, cpu <= REFRESH_OVER_READING * reading


# --- The odds history ------------------------------------------------------------

HISTORY_RECORD = "BM_HistoryRecordLoad/iterations:40/manual_time"
HISTORY_AGED = "BM_HistoryRecordLoad_After100Loads/iterations:40/manual_time"
HISTORY_QUIET = "BM_HistoryRecordLoad_NothingMoved/manual_time"
HISTORY_FIRST = "BM_HistoryFirstLoad/manual_time"
HISTORY_CHART = "BM_HistoryChartQuery"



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
    if not results.has(HISTORY_RECORD) or not results.has(READ_100K):
        return None
    total = results.real_seconds(HISTORY_RECORD)
    reading = results.seconds(READ_100K)
    aged = results.real_seconds(HISTORY_AGED) if results.has(HISTORY_AGED) else 0
    text = f"young file {times(total, reading)}"
    if aged:
        text += f", a file of 100 loads {times(aged, reading)}"
    text += (
        f"; reading the feed {ms(reading)}. "
        "From the hand-over to the commit, the recorder's own reading of the feed included, "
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
    return text, max(total, aged) <= HISTORY_OVER_READING * reading


HISTORY_CHART_PEER = "BM_HistoryChartPeerRead"


def history_chart(results):
    if not results.has(HISTORY_CHART) or not results.has(HISTORY_CHART_PEER):
        return None
    total = results.real_seconds(HISTORY_CHART)
    alone = results.real_seconds(HISTORY_CHART_PEER)
    text = (
        f"{times(total, alone)}: {ms(total)} wall clock, {ms(results.seconds(HISTORY_CHART))} CPU "
        f"({results.counter(HISTORY_CHART, 'points_read'):,.0f} points of "
        f"{results.counter(HISTORY_CHART, 'file_points'):,.0f}, a new connection included); "
        f"the points alone {alone * 1e3:,.1f} ms"
    )
    return text, total <= CHART_QUERY_OVER_PEER * alone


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


RECENT = "BM_RecentOdds_Load"
RECENT_FILL = "BM_RecentOdds_BoardFill"


def recent_moves(results):
    if not results.has(RECENT) or not results.has(RECENT_FILL):
        return None
    recent = results.seconds(RECENT)
    fill = results.seconds(RECENT_FILL)
    text = (
        f"{ms(recent)}, {recent / fill:.2f}× the board fill of the same records "
        f"({ms(fill)}); {results.counter(RECENT, 'heap_bytes'):,.0f} bytes a match held"
    )
    return text, recent <= 2 * fill


BIG_FILL = "BM_BigBoardPeerFill"
BIG_FILTER_KINDS = ["text", "league", "fall", "all three"]


def big_board_filter(results):
    """Each kind of filter change beside the board fill and beside a
    QSortFilterProxyModel with the same predicate, all from one run."""
    names = [(f"BM_BigBoardFilter/kind:{i}", f"BM_ProxyModelFilter/kind:{i}")
             for i in range(len(BIG_FILTER_KINDS))]
    if not results.has(BIG_FILL) or not all(
            results.has(own) and results.has(proxy) for own, proxy in names):
        return None
    fill = results.seconds(BIG_FILL)
    parts, met = [], True
    for kind, (own, proxy) in zip(BIG_FILTER_KINDS, names):
        seconds = results.seconds(own)
        faster = results.seconds(proxy) / seconds
        parts.append(f"{kind} {seconds * 1e3:.2f} ms ({faster:,.0f} × the proxy's)")
        met = met and seconds <= fill and faster >= 5
    return f"{'; '.join(parts)}; the board fill {ms(fill)}", met


STARTUP = "BM_StartUp/iterations:1/manual_time"


def startup(results):
    """The program's start to its first frame beside the bare Qt window's,
    started in turns in the same run."""
    if not results.has(STARTUP):
        return None
    program = results.counter(STARTUP, "program_ms")
    bare = results.counter(STARTUP, "bare_ms")
    ratio = results.counter(STARTUP, "ratio")
    where = "under Xvfb" if results.counter(STARTUP, "on_x", 0) else "offscreen"
    text = (
        f"{ratio:.2f}× ({program:,.0f} ms against the bare window's {bare:,.0f} ms, medians "
        f"of 7 starts each {where}; CPU time in all threads "
        f"{results.counter(STARTUP, 'program_cpu_ms'):,.0f} ms against "
        f"{results.counter(STARTUP, 'bare_cpu_ms'):,.0f} ms)"
    )
    return text, ratio <= 1.3


def startup_beside_text(results):
    """The same beside a bare window that shows one line of text, started in
    the same turns: what any window that shows text pays for its fonts."""
    if not results.has(STARTUP) or not results.counter(STARTUP, "text_ms", 0):
        return None
    text_ms = results.counter(STARTUP, "text_ms")
    bare = results.counter(STARTUP, "bare_ms")
    return (
        f"the program {results.counter(STARTUP, 'ratio_to_text'):.2f}× the window with one line "
        f"of text ({text_ms:,.0f} ms, CPU {results.counter(STARTUP, 'text_cpu_ms'):,.0f} ms), "
        f"which is itself {text_ms / bare:.2f}× the bare window"
    ), None


LONG_RUN = "BM_LongRun/iterations:1/repeats:1/manual_time"
# The refreshes' CPU time over reading their answers alone: about twice what
# it was when set (50 to 55 times). At 5,000 matches a refresh's work that
# does not grow with the feed (the paint, the status, each observer's result)
# outweighs the reading, so the ratio guards against a refresh that has come
# to cost more, not against the reading.
LONG_RUN_CPU_LIMIT = 100


def long_run_memory(results):
    """The resident memory after the last refresh of the long run beside the
    same after the 10th, both with the process idle; the readings between
    them show whether it still grows at the end."""
    if not results.has(LONG_RUN):
        return None
    refreshes = int(results.counter(LONG_RUN, "refreshes"))
    resident = {n: results.counter(LONG_RUN, f"resident_{n}")
                for n in (10, refreshes // 2, refreshes * 4 // 5, refreshes)}
    first, last = resident[10], resident[refreshes]
    steps = ", ".join(f"{value / 1e6:,.1f} MB after the {n}th" for n, value in resident.items())
    text = (
        f"{last / first:.2f}× ({steps}; malloc's heap in use "
        f"{results.counter(LONG_RUN, 'heap_10') / 1e6:,.1f} MB, then "
        f"{results.counter(LONG_RUN, f'heap_{refreshes}') / 1e6:,.1f} MB)"
    )
    return text, last <= 1.1 * first


def long_run_cpu(results):
    """The CPU time of the long run's refreshes beside reading their answers alone."""
    if not results.has(LONG_RUN):
        return None
    cpu = results.counter(LONG_RUN, "cpu_ms")
    reading = results.counter(LONG_RUN, "read_cpu_ms")
    refreshes = results.counter(LONG_RUN, "refreshes")
    text = (
        f"{cpu / reading:.0f}× the reading alone: {cpu:,.0f} ms in all threads "
        f"({cpu / refreshes:.1f} ms a refresh: "
        f"{results.counter(LONG_RUN, 'early_cpu_ms'):.1f} ms after the 10th, "
        f"{results.counter(LONG_RUN, 'late_cpu_ms'):.1f} ms at the end), "
        f"ReadFeed of the same answers {reading:,.0f} ms "
        f"({results.counter(LONG_RUN, 'bytes') / 1e6:,.2f} MB each); "
        f"{results.counter(LONG_RUN, 'wall_ms') / 1e3:,.1f} s wall clock, "
        f"{results.counter(LONG_RUN, 'rows'):,.0f} rows"
    )
    return text, cpu <= LONG_RUN_CPU_LIMIT * reading


# --- Frames ------------------------------------------------------------------

SCROLL = "BM_ScrollBoard/iterations:100/manual_time"
SCROLL_BIG = "BM_ScrollBigBoard/iterations:100/manual_time"
SCROLL_BIG_MOVES = "BM_ScrollBigBoardWithMoves/iterations:100/manual_time"
FRAME_MS = 16


def frames_busy(results):
    """The window's thread's longest run of work over the window's first 100k
    load, a refresh and a radio change (the loads after the first), each beside
    the wall-clock stall of the same, the largest of all repetitions."""
    if not (results.has(LOAD) and results.has(REFRESH)):
        return None
    spans = [
        ("load", LOAD, "first_"),
        ("refresh", REFRESH, ""),
        ("radio change", LOAD, "later_"),
    ]
    busy = [results.aggregate_counter(name, "max", f"{prefix}stall_cpu_ms")
            for _, name, prefix in spans]
    stalls = [results.aggregate_counter(name, "max", f"{prefix}stall_ms")
              for _, name, prefix in spans]
    text = (
        ", ".join(f"{label} {cpu:,.1f} ms" for (label, _, _), cpu in zip(spans, busy))
        + " (wall-clock stall: "
        + ", ".join(f"{label} {stall:,.0f} ms" for (label, _, _), stall in zip(spans, stalls))
        + ")"
    )
    return text, all(cpu <= FRAME_MS for cpu in busy)


def scroll_frames(results, boards=(("main board", SCROLL),
                                   ("big board at 1920×1080", SCROLL_BIG))):
    """Each page step's paint on the window's thread: the longest of all
    repetitions and the median of the least disturbed one, wall clock beside."""
    boards = [(label, name) for label, name in boards if results.has(name)]
    if not boards:
        return None
    parts, met = [], True
    for label, name in boards:
        longest = results.aggregate_counter(name, "max", "longest_cpu_ms")
        parts.append(
            f"{label}: longest {longest:,.1f} ms, median "
            f"{results.counter(name, 'median_cpu_ms'):,.1f} ms (wall clock "
            f"{results.aggregate_counter(name, 'max', 'longest_ms'):,.1f} and "
            f"{results.counter(name, 'median_ms'):,.1f} ms; "
            f"{results.counter(name, 'page_step'):,.0f} rows a page)"
        )
        met = met and longest <= FRAME_MS
    return "; ".join(parts), met


class Goal:
    """A row of the goals table. `measure(results)` returns (measured text, met),
    or None while the goal's benchmarks are missing. A row that is not judged
    is a reference: its figure is shown, neither met nor missed."""

    def __init__(self, name, target, measure=None, judged=True):
        self.name, self.target, self.measure = name, target, measure
        self.judged = judged


GOALS = [
    Goal(
        "1. Feed reading (cut + read every record), beside pugixml's DOM parse of the same bytes",
        "≥ 1 × pugixml at every size (the 1 GB/s set at 100k and 1M was pugixml's speed there)",
        versus_pugixml,
    ),
    Goal(
        "1. … beside the vectorised count of '<', the memory's speed",
        "reference, not a goal",
        versus_count,
        judged=False,
    ),
    Goal(
        "1. … linear",
        "1M records ≤ 11 × the time of 100k",
        linearity,
    ),
    Goal(
        "2. Board fill, 100k records (clear + AddMatchRow)",
        f"≤ {FILL_OVER_READING} × reading the 100k feed (150 ms over its 17.7 ms on 2026-12-13)",
        fill_time,
    ),
    Goal(
        "2. … beside QStandardItemModel",
        "≥ 5 × faster",
        fill_versus_standard,
    ),
    Goal(
        "2. … memory of the filled board",
        "≤ 2 × the feed bytes of its records",
        fill_memory,
    ),
    Goal(
        "3. Sorting 100k rows by a text and a number column",
        f"≤ {SORT_OVER_FILL} × the board fill in one batch, each (100 ms over its 43.8 ms on "
        "2026-12-13)",
        sorting,
    ),
    Goal(
        "4. Report of 100k rows built and written",
        f"≤ {REPORT_OVER_PEERS} × the board fill in one batch and saving the same bytes "
        "with QSaveFile (300 ms over their 43.8 + 49 ms on 2026-12-13)",
        report,
    ),
    Goal(
        "5. LoadFeed, 100k records: last byte to count label",
        f"≤ {LOAD_OVER_READING} × reading the same feed alone, each load "
        "(100 ms over its 17.7 ms on 2026-12-13)",
        load_time,
    ),
    Goal(
        "5. … longest event-loop stall over the whole load",
        "≤ 50 ms, a limit of the eye (three frames at 60 Hz), the same on every machine",
        load_stall,
    ),
    Goal(
        "5. LoadFeed, 1M records: the process's peak memory",
        "≤ 3 × the feed bytes",
        peak_memory,
    ),
    Goal(
        "6. One refresh of 100k records, 10 % of the odds moved",
        f"≤ {REFRESH_OVER_READING} × reading the same feed alone, CPU "
        "(200 ms over its 17.7 ms on 2026-12-13)",
        refresh_cpu,
    ),
    Goal(
        "7. History: recording a load of 100k records, 10 % moved",
        f"≤ {HISTORY_OVER_READING} × reading the same feed alone, on the worker thread "
        "(200 ms over its 17.7 ms on 2026-12-13)",
        history_record,
    ),
    Goal(
        "8. History: the chart's query, 10k points of one match in a file of 10M points",
        f"≤ {CHART_QUERY_OVER_PEER} × the same number of points read from a file of their own "
        "(100 ms over their 6.4 ms on 2026-12-13)",
        history_chart,
    ),
    Goal(
        "9. History: file size per point",
        "≤ 60 bytes, a size: the same on every machine",
        history_size,
    ),
    Goal(
        "Big board: the recent moves of 100k matches after a load, 10 % moved",
        "≤ 2 × the board fill of the same records",
        recent_moves,
    ),
    Goal(
        "Chart: opening the odds history of a match with 10k points in a file of 10M points",
        "≤ 100 ms, a limit of the eye (a window opened within it seems to open at once)",
        chart_open,
    ),
    Goal(
        "Big board: open during a 100k load, the window's thread busy at a stretch",
        "≤ 16 ms, a frame at 60 Hz: the same on every machine",
        big_board_busy,
    ),
    Goal(
        "Big board: a filter change on 100k rows",
        "≤ the board fill and ≥ 5 × faster than a QSortFilterProxyModel",
        big_board_filter,
    ),
    Goal(
        "Start-up: process start to the window's first paint",
        "≤ 1.3 × a bare Qt widget window, same run",
        startup,
    ),
    Goal(
        "Start-up: … beside a bare window that shows one line of text",
        "reference, not a goal",
        startup_beside_text,
        judged=False,
    ),
    Goal(
        "Long run: 500 refreshes of 5,000 drifting matches, resident memory",
        "500th ≤ 1.1 × the 10th",
        long_run_memory,
    ),
    Goal(
        "Long run: CPU of the 500 refreshes",
        f"≤ {LONG_RUN_CPU_LIMIT} × reading the same answers alone",
        long_run_cpu,
    ),
    Goal(
        "Frames: the window's thread busy at a stretch during a 100k load, a refresh and a "
        "radio change",
        "≤ 16 ms",
        frames_busy,
    ),
    Goal(
        "Frames: the 100k board scrolled a page at a time, each page's paint",
        "≤ 16 ms per page",
        scroll_frames,
    ),
    Goal(
        "Frames: … the big board with a long run's moves, every line of odds at its most points",
        "reference, not a goal",
        lambda results: scroll_frames(
            results, (("big board at 1920×1080 with moves", SCROLL_BIG_MOVES),)),
        judged=False,
    ),
]


def goal_outcomes(results):
    """(goal, measured text, met or None) for every goal; None for a goal not
    measured yet and for a reference."""
    outcomes = []
    for goal in GOALS:
        outcome = goal.measure(results) if goal.measure else None
        measured, met = outcome or ("not measured yet", None)
        outcomes.append((goal, measured, met if goal.judged else None))
    return outcomes


def goal_rows(results):
    marks = {True: "yes", False: "**no**", None: ""}
    return [
        (goal.name, goal.target, measured, marks[met] if goal.judged else "reference")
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
        ("… its bytes saved by QSaveFile alone (wall clock)", REPORT_SAVE, results.real_seconds),
        ("LoadFeed, server's last byte to count label (wall clock)", LOAD, results.real_seconds),
        ("Refresh, CPU time in all threads", REFRESH, results.real_seconds),
        ("Memory of what moved, first sight of 100k matches", "BM_MarketMemory_FirstLoad",
         results.seconds),
        ("Memory of what moved, one refresh of 100k matches", "BM_MarketMemory_Refresh",
         results.seconds),
        ("… reading the feed alone, which both include", "BM_MarketMemory_ReadOnly",
         results.seconds),
        ("Recent moves (last move, 15/60 min, line) after a load of 100k matches, 10 % moved",
         RECENT, results.seconds),
        ("… the board fill of the same records, in the same run", RECENT_FILL, results.seconds),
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


def run_block(results, load):
    cpu, cores = machine()
    mhz = results.context.get("mhz_per_cpu")
    runs = list(results.runs.values())
    repetitions = max((run.get("repetitions", 1) for run in runs), default=1)
    now = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    return "\n".join(
        [
            f"- Date: {now}",
            f"- Machine: {cpu}" + (f" at {mhz / 1000:.1f} GHz" if mhz else "") + f", `nproc` = "
            f"{cores}, {platform.system()} {platform.release()}",
            f"- Load average at the start and the end of the run: {load[0]:.2f}, {load[1]:.2f}; "
            "at the start of each program: "
            + ", ".join(
                f"{program} {value:.2f}" for program, value in sorted(results.loads.items())
            ),
            f"- Repetitions of each benchmark: {repetitions}",
        ]
    )


def goals_block(results):
    text = markdown_table(GOAL_HEADER, goal_rows(results))
    missed = [goal.name for goal, _, met in goal_outcomes(results) if met is False]
    if missed:
        text += "\n\nNot reached in this run: " + "; ".join(missed) + "."
    return text


def table_block(header, rows):
    return markdown_table(header, rows) if rows else "Not measured in this run."


def blocks(results, load):
    """The text of every marked block of docs/performance.md."""
    return {
        "run": run_block(results, load),
        "goals": goals_block(results),
        "feed": table_block(FEED_HEADER, feed_rows(results)),
        "board": table_block(BOARD_HEADER, board_rows(results)),
        "memory": table_block(MEMORY_HEADER, memory_rows(results)),
    }


def fill_blocks(document, texts, path):
    """`document` with the text between each "<!-- bench:NAME -->" and
    "<!-- /bench:NAME -->" replaced by texts[NAME]; every block must be there."""
    for name, text in texts.items():
        begin, end = f"<!-- bench:{name} -->", f"<!-- /bench:{name} -->"
        first = document.find(begin)
        last = document.find(end, first)
        if first < 0 or last < 0:
            raise SystemExit(f"{path}: no block {begin} … {end}")
        document = document[: first + len(begin)] + "\n" + text + "\n" + document[last:]
    return document


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", nargs="+", help="Google Benchmark JSON files")
    parser.add_argument("--markdown", help="fill the marked blocks of this file")
    args = parser.parse_args()
    results = Results(args.results)
    print(text_table(GOAL_HEADER, goal_rows(results)))
    if args.markdown:
        load = (results.context.get("load_avg", [0])[0], os.getloadavg()[0])
        with open(args.markdown, encoding="utf-8") as f:
            document = f.read()
        document = fill_blocks(document, blocks(results, load), args.markdown)
        with open(args.markdown, "w", encoding="utf-8") as f:
            f.write(document)
        print(f"\nfilled the tables of {args.markdown}", file=sys.stderr)


if __name__ == "__main__":
    main()
