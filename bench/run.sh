#!/usr/bin/env bash
# Builds the benchmarks (preset "bench", Release, into build-bench/), makes the
# big inputs once (build-bench/data/, outside the sources), runs the reader and
# export benchmarks and mardo-decode on those inputs, and prints the figures.
#
#   bench/run.sh                  # everything, 5 repetitions
#   bench/run.sh readers cli      # some parts: readers, exports, cli, limits, limits-file
#   REPETITIONS=3 bench/run.sh
#
# The inputs (made by samples/make_samples.py, seeded, so always the same bytes):
#   mixed.kss            KISS log of about 200 MB, beacons of all eight satellites
#   mixed-satnogs.csv    SatNOGS export of about 500,000 lines, the same mix
#   t1ofk.kss            the same size, every beacon from T1OFK
#   t1ofk-satnogs.csv    the same size, every beacon from T1OFK
#   escaped.kss          the size of mixed.kss, a KISS escape in every frame
#   long-line.csv        a SatNOGS export of one 200 MB line without line end (cli only: memory)
set -euo pipefail

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
repetitions="${REPETITIONS:-5}"
parts=" ${*:-readers exports cli limits-file} "
wanted() { [[ "$parts" == *" $1 "* ]]; }

scripts/setup.sh bench

data="$top/build-bench/data"
bin="$top/build-bench/bin"
mkdir -p "$data/out"

make_input() { # NAME GENERATOR-ARGUMENTS...
    local name="$1"
    shift
    if [ ! -s "$data/$name" ]; then
        echo "making $data/$name (a few minutes)"
        python3 samples/make_samples.py "$@"
    fi
}
kiss_beacons=1450000    # about 200 MB
satnogs_beacons=478600  # about 500,000 lines
make_input mixed.kss --beacons "$kiss_beacons" --kiss "$data/mixed.kss" --satnogs ""
make_input mixed-satnogs.csv --beacons "$satnogs_beacons" --kiss "" --satnogs "$data/mixed-satnogs.csv"
make_input t1ofk.kss --single-satellite --beacons "$kiss_beacons" --kiss "$data/t1ofk.kss" --satnogs ""
make_input t1ofk-satnogs.csv --single-satellite --beacons "$satnogs_beacons" --kiss "" \
    --satnogs "$data/t1ofk-satnogs.csv"
make_input escaped.kss --escaped --beacons "$kiss_beacons" --kiss "$data/escaped.kss" --satnogs ""
if [ ! -s "$data/long-line.csv" ]; then
    { printf '2024-03-10 09:53:03|'; head -c 200000000 /dev/zero | tr '\0' 'A'; } >"$data/long-line.csv"
fi

# Repetitions of the floor and the reader interleaved: the machine's slow and fast
# spells then fall on both, not on whichever ran during them.
aggregates=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true)
interleaved=(--benchmark_enable_random_interleaving=true)

# The machine may be shared: the load averages around each part go with its figures.
load() { echo "$(date '+%F %T') $(cut -d' ' -f1-3 /proc/loadavg)" >>"$data/load-$1.txt"; }

if wanted readers; then
    echo "== readers"
    : >"$data/load-readers.txt"
    load readers
    "$bin/reader_bench" --kiss "$data/mixed.kss" --kiss "$data/t1ofk.kss" --kiss "$data/escaped.kss" \
        --satnogs "$data/mixed-satnogs.csv" --satnogs "$data/t1ofk-satnogs.csv" \
        "${aggregates[@]}" "${interleaved[@]}" --benchmark_out="$data/readers.json" --benchmark_out_format=json
    load readers
fi

if wanted exports; then
    echo "== exports"
    : >"$data/load-exports.txt"
    load exports
    "$bin/export_bench" "${aggregates[@]}" --benchmark_out="$data/exports.json" --benchmark_out_format=json
    load exports
fi

# Reading limits files of 5,000 to 40,000 sections and of bad lines by the
# million: the time per line stays the same as the file grows.
if wanted limits-file; then
    echo "== limits files"
    : >"$data/load-limits-file.txt"
    load limits-file
    "$bin/limits_bench" "${aggregates[@]}" --benchmark_out="$data/limits-file.json" --benchmark_out_format=json
    load limits-file
fi

# mardo-decode --max-records 0: every beacon of the satellite to CSV, once to a
# file (written through a temporary file, flushed to disk, renamed) and once to
# standard output thrown away. One line per run: input output seconds user
# system peak-KB records.
if wanted cli; then
    echo "== mardo-decode"
    : >"$data/load-cli.txt"
    load cli
    cli="$data/cli.txt"
    : >"$cli"
    for input in mixed.kss mixed-satnogs.csv t1ofk.kss t1ofk-satnogs.csv escaped.kss long-line.csv; do
        for output in file stdout; do
            for _ in $(seq "$repetitions"); do
                if [ "$output" = file ]; then
                    target="$data/out/${input%.*}.csv"
                    /usr/bin/time -f "%e %U %S %M" -o "$data/time.txt" \
                        "$bin/mardo-decode" --quiet --max-records 0 --csv "$target" "$data/$input" >/dev/null
                    records=$(($(wc -l <"$target") - 1)) # the stdout runs of the input reuse it
                else
                    /usr/bin/time -f "%e %U %S %M" -o "$data/time.txt" \
                        "$bin/mardo-decode" --quiet --max-records 0 --csv - "$data/$input" >/dev/null
                fi
                echo "$input $output $(cat "$data/time.txt") $records" >>"$cli"
            done
        done
    done
    load cli
    rm -f "$data/time.txt" "$data"/out/*.csv
fi

# mardo-decode on t1ofk.kss with samples/limits.ini: plain decoding, the
# limits checked (the summary's count), and --alarms (about 1.5 alarm lines a
# record with these limits, to /dev/null), by turns. One line per run: mode
# seconds user system peak-KB. Goal: --alarms within 20 % of plain decoding.
if wanted limits; then
    echo "== mardo-decode with limits"
    : >"$data/load-limits.txt"
    load limits
    out="$data/limits.txt"
    : >"$out"
    for _ in $(seq "$repetitions"); do
        for mode in plain limits alarms; do
            case $mode in
            plain) extra=() ;;
            limits) extra=(--limits samples/limits.ini) ;;
            alarms) extra=(--limits samples/limits.ini --alarms) ;;
            esac
            /usr/bin/time -f "$mode %e %U %S %M" -a -o "$out" "$bin/mardo-decode" --quiet --max-records 0 \
                "${extra[@]}" --csv "$data/out/t1ofk.csv" "$data/t1ofk.kss" >/dev/null
        done
    done
    load limits
    rm -f "$data"/out/*.csv
    python3 - "$out" <<'SUMMARY'
import collections, statistics, sys
runs = collections.defaultdict(list)
for line in open(sys.argv[1]):
    mode, wall, user, system, _ = line.split()
    runs[mode].append((float(wall), float(user) + float(system)))
plain = statistics.median(w for w, _ in runs["plain"])
for mode, times in runs.items():
    wall = statistics.median(w for w, _ in times)
    cpu = statistics.median(c for _, c in times)
    print(f"{mode:7} median {wall:.2f} s ({100 * (wall / plain - 1):+.0f} %), processor {cpu:.2f} s")
SUMMARY
fi

echo
python3 bench/summary.py "$data"
