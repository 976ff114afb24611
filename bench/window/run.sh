#!/bin/sh
# Builds the benchmark preset (Release, build-bench) and runs the window
# benchmarks offscreen on a generated KISS log of 1000 T1OFK beacons.
# Extra arguments go to the benchmark, e.g. --benchmark_filter=BrowseStep.
# WINDOW_BENCH_LOG=FILE decodes FILE instead (a .csv as a SatNOGS export);
# WINDOW_BENCH_MAX_RECORDS=N writes MAX_RECORDS = N into the window's conf.ini
# and WINDOW_BENCH_RECORDS=N is the record count such a run must end with.
#
# bench/window/run.sh beside LOG...: a big log decoded beside the window
# (decode_beside_bench, MAX_RECORDS = 0), e.g. build-bench/data/mixed.kss of
# bench/run.sh.
#
# bench/window/run.sh archive: 30 days of a year of T1OFK beacons (200,000,
# about 160 s apart) opened from the archive against a log of the same
# records (archive_open_bench, 5 rounds each).
#
# bench/window/run.sh live: live reception instead, a local KISS server
# pushing 10,000 frames/s for 10 s (LIVE_BENCH_RATE, LIVE_BENCH_SECONDS);
# with LIVE_BENCH_FLOOD=1 a flood of one-byte frames for LIVE_BENCH_SECONDS,
# reporting the window's memory as well.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$root"
if [ "${1:-}" = beside ]; then
    # bench/window/run.sh beside LOG...: each big log decoded beside the window.
    shift
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target decode_beside_bench
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -m 700 "$work/runtime"
    for log in "$@"; do
        echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
        QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" \
            "$root/build-bench/bin/decode_beside_bench" "$log"
    done
    exit
fi
if [ "${1:-}" = archive ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target archive_open_bench mardo-decode
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -m 700 "$work/runtime"
    python3 "$here/make_window_log.py" "$work/year.kss" --beacons 200000 --gap 158
    "$root/build-bench/bin/mardo-decode" --archive "$work/archive.sqlite" --to-archive "$work/year.kss"
    echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
    QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" \
        "$root/build-bench/bin/archive_open_bench" "$work/archive.sqlite" T1OFK 5
    echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit
fi
if [ "${1:-}" = live ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target live_bench
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -m 700 "$work/runtime"
    echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
    QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" "$root/build-bench/bin/live_bench"
    echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit
fi
cmake --preset bench >/dev/null
cmake --build --preset bench --target window_bench window_first_frame

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
log="${WINDOW_BENCH_LOG:-}"
if [ -z "$log" ]; then
    log="$work/window-1000.kss"
    python3 "$here/make_window_log.py" "$log" --beacons 1000
fi

echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" WINDOW_BENCH_LOG="$log" \
    "$root/build-bench/bin/window_bench" --benchmark_report_aggregates_only=true "$@"
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
