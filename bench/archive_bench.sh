#!/usr/bin/env bash
# The archive against plain decoding, in one run on one KISS log, each step
# repeated and its median taken:
#   csv      mardo-decode --csv of the whole log (every record of T1OFK)
#   add      --to-archive into an empty archive
#   again    --to-archive of the same log (every frame a copy)
#   all      --from-archive of the whole history to CSV
#   range    --from-archive of a fiftieth of the history
#   both     two --to-archive runs at once into one archive, each half the log
#            (the waits of two writers), against the two one after the other
# and the archive's size against the log's.
#
#   bench/archive_bench.sh MARDO-DECODE LOG [REPETITIONS]
#
# bench/run.sh runs it on t1ofk.kss (part "archive").
set -euo pipefail

decode="$1"
log="$2"
repetitions="${3:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
archive="$work/archive.sqlite"
times="$work/times.txt"
: >"$times"

timed() { # STEP COMMAND...
    local step="$1"
    shift
    /usr/bin/time -f "$step %e %M" -a -o "$times" "$@" >/dev/null
}
fresh() { rm -f "$archive" "$archive-wal" "$archive-shm"; }

# The log cut in two halves at a frame boundary (a time stamp's FEND).
half=$(($(stat -c %s "$log") / 2))
python3 - "$log" "$half" "$work/first.kss" "$work/second.kss" <<'CUT'
import sys
path, half, first, second = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
data = open(path, "rb").read()
at = data.index(b"\xc0\x09", half)
open(first, "wb").write(data[:at])
open(second, "wb").write(data[at:])
CUT

for _ in $(seq "$repetitions"); do
    timed csv "$decode" --quiet --max-records 0 --csv "$work/log.csv" "$log"
    fresh
    timed add "$decode" --quiet --archive "$archive" --to-archive "$log"
    timed again "$decode" --quiet --archive "$archive" --to-archive "$log"
    timed all "$decode" --quiet --archive "$archive" --from-archive --csv "$work/all.csv"
    # The same records in the same order; the receive times written as a
    # binary stamp's are, where the log had text stamps.
    cmp -s <(cut -d';' -f2- "$work/log.csv") <(cut -d';' -f2- "$work/all.csv") ||
        echo "the archive's records differ from the log's" >&2
done
size=$(stat -c %s "$archive")
# A fiftieth of the history by receive time, in its middle.
info="$("$decode" --archive "$archive" --archive-info)"
read -r since until < <(python3 - "$info" <<'RANGE'
import datetime, re, sys
first, last = (datetime.datetime.fromisoformat(t) for t in
               re.search(r"T1OFK: .*, (\S+ \S+) - (\S+ \S+) UTC", sys.argv[1]).groups())
span = (last - first) / 50
since = first + 24 * span
print(since.strftime("%Y-%m-%dT%H:%M:%S"), (since + span).strftime("%Y-%m-%dT%H:%M:%S"))
RANGE
)
for _ in $(seq "$repetitions"); do
    timed range "$decode" --quiet --archive "$archive" --from-archive --since "$since" --until "$until" \
        --csv "$work/range.csv"
done
records=$(($(wc -l <"$work/log.csv") - 1))
ranged=$(($(wc -l <"$work/range.csv") - 1))

for _ in $(seq "$repetitions"); do
    fresh
    start=$(date +%s.%N)
    "$decode" --quiet --archive "$archive" --to-archive "$work/first.kss"
    "$decode" --quiet --archive "$archive" --to-archive "$work/second.kss"
    echo "sequential $(echo "$(date +%s.%N) - $start" | bc) 0" >>"$times"
    fresh
    start=$(date +%s.%N)
    "$decode" --quiet --archive "$archive" --to-archive "$work/first.kss" &
    "$decode" --quiet --archive "$archive" --to-archive "$work/second.kss"
    wait
    echo "both $(echo "$(date +%s.%N) - $start" | bc) 0" >>"$times"
done

python3 - "$times" "$(stat -c %s "$log")" "$size" "$records" "$ranged" <<'SUMMARY'
import collections, statistics, sys
runs = collections.defaultdict(list)
for line in open(sys.argv[1]):
    step, wall, peak = line.split()
    runs[step].append((float(wall), int(peak)))
log_size, size, records, ranged = (int(a) for a in sys.argv[2:6])
median = {step: statistics.median(w for w, _ in times) for step, times in runs.items()}
peak = {step: max(p for _, p in times) for step, times in runs.items()}
csv = median["csv"]
print(f"log {log_size / 1e6:.0f} MB, {records:,} records; archive {size / 1e6:.0f} MB "
      f"({size / log_size:.2f} x the log; goal 1.5)")
goals = {"add": 12, "again": 6, "all": 4, "range": 0.1}
for step in ("csv", "add", "again", "all", "range"):
    goal = f"; goal {goals[step]}" if step in goals else ""
    print(f"{step:6} median {median[step]:6.2f} s  {median[step] / csv:5.2f} x csv{goal}  peak {peak[step] // 1024} MB")
print(f"range: {ranged:,} records of {records:,} ({records / max(ranged, 1):.0f}th)")
print(f"two adds at once {median['both']:.2f} s, one after the other {median['sequential']:.2f} s")
SUMMARY
