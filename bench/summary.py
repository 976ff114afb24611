#!/usr/bin/env python3
"""Prints the figures of bench/run.sh from the files it leaves in DATA:
readers.json, exports.json and limits-file.json (Google Benchmark, medians of the repetitions)
and cli.txt (one line per mardo-decode run).

    bench/summary.py build-bench/data"""

import json
import os
import statistics
import sys

MB = 1e6


def medians(path):
    """name (without the _median suffix) -> the median entry of the benchmark."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}


def seconds(entry, key):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
    return entry[key] * scale


def verdict(ok):
    return "met" if ok else "MISSED"


def readers(data, results):
    print("Readers: median CPU time of the repetitions; MB/s and rates over CPU time")
    print(f"{'benchmark':44} {'ms':>8} {'MB/s':>8} {'frames/s':>11} {'records/s':>11}")
    for name, r in results.items():
        records = f"{r['records/s']:11,.0f}" if "records/s" in r else " " * 11
        print(f"{name:44} {seconds(r, 'cpu_time') * 1e3:8.1f} {r['bytes_per_second'] / MB:8.1f} "
              f"{r['frames/s']:11,.0f} {records}")
    print()
    print("Reader throughput against the memchr floor (same file): medians of the separate runs, and the")
    print("floor's time over the reader's for passes run side by side (what the budget is checked on)")
    # The inputs the reading thread was set against have budgets of their own.
    budgets = {("KissReader", "mixed.kss"): 0.65, ("KissReader", "escaped.kss"): 0.55,
               ("SatnogsReader", "mixed-satnogs.csv"): 0.35}
    # After dirty vector registers (as Qt's code leaves them) the reader owes the same speed.
    budget_of = {"KissReaderAfterDirtyAvx": "KissReader"}
    for reader, general in (("KissReader", 0.40), ("KissReaderAfterDirtyAvx", 0.40), ("KissReaderWithLog", None),
                            ("SatnogsReader", 0.25)):
        for name, r in results.items():
            if not name.startswith(reader + "/"):
                continue
            path = name.split("/", 1)[1]
            budget = budgets.get((budget_of.get(reader, reader), path), general)
            f = results.get(f"MemchrFloor/{path}")
            if not f:
                continue
            ratio = r["bytes_per_second"] / f["bytes_per_second"]
            paired = r.get("floor share")
            share = paired if paired is not None else ratio
            check = f"  budget {budget:.0%}: {verdict(share >= budget)}" if budget else ""
            pairs = f"  (passes side by side: {paired:6.1%})" if paired is not None else ""
            print(f"  {name:38} / MemchrFloor {ratio:6.1%}{pairs}{check}")


def exports(results):
    print("Exports: median real time")
    for name, r in results.items():
        line = f"  {name:32} {seconds(r, 'real_time') * 1e6:10.1f} us"
        if "items_per_second" in r:
            line += f"   ({1e9 / r['items_per_second']:.1f} ns per value, CPU)"
        print(line)


def limits_file(results):
    print("Limits files: median real time; the time per thousand sections or lines stays flat as the file grows")
    for name, r in results.items():
        kind, count = name.rsplit("/", 1)
        per = seconds(r, "real_time") * 1e3 / (int(count) / 1000)
        print(f"  {kind:36} {int(count):>9,} {seconds(r, 'real_time') * 1e3:9.2f} ms  {per:7.3f} ms per 1000")


def cli(data, reader_results):
    runs = {}
    with open(os.path.join(data, "cli.txt")) as f:
        for line in f:
            name, output, elapsed, user, system, peak_kb, records = line.split()
            runs.setdefault((name, output), []).append(
                (float(elapsed), float(user) + float(system), int(peak_kb), int(records)))
    print("mardo-decode --max-records 0 to CSV: median wall time of the runs, peak resident memory of all runs")
    print(f"{'input':20} {'output':7} {'records':>9} {'s':>6} {'cpu s':>6} {'records/s':>11} {'frames/s':>11} "
          f"{'MB/s':>7} {'peak MB':>8}  budgets")
    for (name, output), values in runs.items():
        elapsed = statistics.median(v[0] for v in values)
        cpu = statistics.median(v[1] for v in values)
        peak = max(v[2] for v in values) * 1024 / MB
        records = values[0][3]
        size = os.path.getsize(os.path.join(data, name))
        frames = next((r["frames"] for n, r in reader_results.items() if n.endswith("/" + name)), 0)
        rate = records / elapsed
        if name.endswith(".kss"):
            memory_ok = peak < 50
        elif name == "long-line.csv":
            memory_ok = peak <= 64
        else:
            memory_ok = peak <= size / MB + 50
        print(f"{name:20} {output:7} {records:9,} {elapsed:6.2f} {cpu:6.2f} {rate:11,.0f} {frames / elapsed:11,.0f} "
              f"{size / MB / elapsed:7.0f} {peak:8.1f}  "
              + (f"1M records/s: {verdict(rate >= 1e6)}, " if records else "")
              + f"memory: {verdict(memory_ok)}")


def loads(data, part):
    path = os.path.join(data, f"load-{part}.txt")
    if os.path.exists(path):
        with open(path) as f:
            marks = [line.split(maxsplit=1)[1].rstrip() for line in f]
        print("  load averages (1, 5, 15 min) at start and end: " + " / ".join(marks))
        print("  (the machine may be shared: figures taken under load are slower than the code is)")
    print()


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else "build-bench/data"
    reader_results = {}
    if os.path.exists(os.path.join(data, "readers.json")):
        reader_results = medians(os.path.join(data, "readers.json"))
        readers(data, reader_results)
        loads(data, "readers")
    if os.path.exists(os.path.join(data, "exports.json")):
        exports(medians(os.path.join(data, "exports.json")))
        loads(data, "exports")
    if os.path.exists(os.path.join(data, "limits-file.json")):
        limits_file(medians(os.path.join(data, "limits-file.json")))
        loads(data, "limits-file")
    if os.path.exists(os.path.join(data, "cli.txt")):
        cli(data, reader_results)
        loads(data, "cli")


if __name__ == "__main__":
    main()
