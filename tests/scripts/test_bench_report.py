#!/usr/bin/env python3
"""The goals table of scripts/bench-report.py, fed small Google Benchmark
results: a goal stated over a peer is met or missed by the ratio of the two,
whatever the machine's absolute times, and a reference row is never judged.

    test_bench_report.py [PATH/TO/bench-report.py] [unittest arguments]
"""

import importlib.util
import json
import os
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "bench-report.py")
if len(sys.argv) > 1 and sys.argv[1].endswith(".py"):
    SCRIPT = sys.argv.pop(1)

# The script is read from the source tree, which a test leaves as it found it.
sys.dont_write_bytecode = True
spec = importlib.util.spec_from_file_location("bench_report", SCRIPT)
report = importlib.util.module_from_spec(spec)
spec.loader.exec_module(report)


def run(name, ms, cpu=None, **counters):
    """One repetition of a benchmark, timed in milliseconds (its CPU time
    `cpu`, the wall clock's when not given)."""
    return {
        "name": name,
        "run_name": name,
        "run_type": "iteration",
        "repetitions": 1,
        "real_time": ms,
        "cpu_time": ms if cpu is None else cpu,
        "time_unit": "ms",
        **counters,
    }


def feed_runs(reading_ms, pugixml_ms, count_ms, records=100000, size=32e6):
    return [
        run(f"BM_ReadFeed/{records}", reading_ms, bytes=size),
        run(f"BM_Pugixml/{records}", pugixml_ms, bytes=size),
        run(f"BM_CountLt/{records}", count_ms, bytes=size),
    ]


def results_of(runs):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "bench_made_up.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"context": {}, "benchmarks": runs}, f)
        return report.Results([path])


def outcome(runs, goal_name):
    """(measured text, met) of the goal whose name starts with `goal_name`."""
    for goal in report.GOALS:
        if goal.name.startswith(goal_name):
            return goal.measure(results_of(runs)) or ("not measured", None)
    raise AssertionError(f"no goal {goal_name!r}")


class Verdicts(unittest.TestCase):
    def test_goal_over_its_peer(self):
        # (what, runs, goal, met): each goal once within its ratio and once
        # beyond it; a slow machine that slows the peer alike still meets it.
        reading = feed_runs(20, 40, 1)
        fill = lambda rows, batch: [run("BM_BoardFillRows", rows), run("BM_BoardFillBatch", batch)]
        sort = lambda home, percent: [run("BM_BoardSort/3", home), run("BM_BoardSort/7", percent)]
        load = lambda first, later: [
            run(report.LOAD, (first + later) / 2, first_load_ms=first, later_loads_ms=later,
                from_receipt_ms=later, rows=93000, finished_ms=later)
        ]
        cases = [
            ("fill at 2 × the reading", reading + fill(40, 40), "2. Board fill", True),
            ("fill at 8.5 × the reading", reading + fill(170, 100), "2. Board fill", True),
            ("fill row by row at 9 × the reading", reading + fill(180, 40), "2. Board fill",
             False),
            ("fill in one batch at 9 × the reading", reading + fill(40, 180), "2. Board fill",
             False),
            ("the same fill on a machine 5 × slower", feed_runs(100, 200, 5) + fill(400, 400),
             "2. Board fill", True),
            ("sorts within 2.3 × the fill", fill(40, 50) + sort(60, 10), "3. Sorting", True),
            ("a text sort beyond 2.3 × the fill", fill(40, 50) + sort(120, 10), "3. Sorting",
             False),
            ("a number sort beyond 2.3 × the fill", fill(40, 50) + sort(60, 120), "3. Sorting",
             False),
            ("loads within 5.7 × the reading", reading + load(110, 60), "5. LoadFeed, 100k",
             True),
            ("a first load beyond 5.7 × the reading", reading + load(120, 60),
             "5. LoadFeed, 100k", False),
            ("radio changes beyond 5.7 × the reading", reading + load(60, 120),
             "5. LoadFeed, 100k", False),
            ("a report within 3.2 × the fill and the save",
             fill(40, 40) + [run(report.REPORT, 300, rows_ms=1, bytes_ms=1, write_ms=1),
                             run(report.REPORT_SAVE, 60)], "4. Report", True),
            ("a report beyond 3.2 × the fill and the save",
             fill(40, 40) + [run(report.REPORT, 340, rows_ms=1, bytes_ms=1, write_ms=1),
                             run(report.REPORT_SAVE, 60)], "4. Report", False),
            ("a refresh within 11.3 × the reading",
             reading + [run(report.REFRESH, 220, wall_ms=150, rows=93000)], "6. One refresh",
             True),
            ("a refresh beyond 11.3 × the reading",
             reading + [run(report.REFRESH, 230, wall_ms=150, rows=93000)], "6. One refresh",
             False),
            ("the chart's query within 15.6 × the points alone",
             [run(report.HISTORY_CHART, 93, points_read=10000, file_points=1e7),
              run(report.HISTORY_CHART_PEER, 6)], "8. History: the chart's query", True),
            ("the chart's query beyond 15.6 × the points alone",
             [run(report.HISTORY_CHART, 94, points_read=10000, file_points=1e7),
              run(report.HISTORY_CHART_PEER, 6)], "8. History: the chart's query", False),
            ("recording within 11.3 × the reading",
             reading + [run(report.HISTORY_RECORD, 220, cpu_ms=100),
                        run(report.HISTORY_AGED, 225, cpu_ms=100)], "7. History", True),
            ("recording into a file of 100 loads beyond 11.3 × the reading",
             reading + [run(report.HISTORY_RECORD, 100, cpu_ms=100),
                        run(report.HISTORY_AGED, 230, cpu_ms=100)], "7. History", False),
            ("reading as fast as pugixml", feed_runs(40, 40, 1), "1. Feed reading", True),
            ("reading slower than pugixml", feed_runs(41, 40, 1), "1. Feed reading", False),
        ]
        for what, runs, goal, met in cases:
            with self.subTest(what):
                self.assertIs(outcome(runs, goal)[1], met)

    def test_missing_peer_is_not_measured(self):
        # Without the reading of the same run the fill cannot be judged.
        results = results_of([run("BM_BoardFillRows", 40), run("BM_BoardFillBatch", 40)])
        rows = {name: met for name, _, _, met in report.goal_rows(results)}
        fill = next(name for name in rows if name.startswith("2. Board fill"))
        self.assertEqual(rows[fill], "")

    def test_reference_is_shown_not_judged(self):
        # The reader at a hundredth of the '<' count's speed: shown, not missed.
        results = results_of(feed_runs(100, 200, 1))
        rows = {name: (measured, met) for name, _, measured, met in report.goal_rows(results)}
        reference = next(name for name in rows if "count of '<'" in name)
        self.assertEqual(rows[reference][1], "reference")
        self.assertIn("0.01 (100k)", rows[reference][0])
        self.assertNotIn("Not reached", report.goals_block(results))

    def test_reference_that_would_miss_is_not_judged(self):
        results = results_of([])
        made_up = report.Goal("Made-up reference", "none", lambda _: ("far off", False),
                              judged=False)
        report.GOALS.append(made_up)
        try:
            rows = {name: met for name, _, _, met in report.goal_rows(results)}
            self.assertEqual(rows["Made-up reference"], "reference")
            self.assertNotIn("Not reached", report.goals_block(results))
        finally:
            report.GOALS.remove(made_up)

    def test_missed_goal_is_named_under_the_table(self):
        results = results_of(feed_runs(41, 40, 1))
        self.assertIn("Not reached in this run: 1. Feed reading", report.goals_block(results))

    def test_every_goal_has_a_name_and_a_target(self):
        for goal in report.GOALS:
            with self.subTest(goal.name):
                self.assertIsInstance(goal.name, str)
                self.assertIsInstance(goal.target, str)


if __name__ == "__main__":
    unittest.main()
