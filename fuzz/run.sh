#!/usr/bin/env bash
# Builds the fuzz harnesses and runs each for SECONDS (default 60).
# Seeds come from fuzz/corpus/<harness>/ and the folders listed in
# fuzz/seeds-<harness>.txt; fuzz/<harness>.dict and fuzz/<harness>.options
# add a dictionary and libFuzzer flags.
# New inputs go to a work corpus outside the repository. Any crash, leak or
# sanitizer report ends the run with a non-zero status; its input is kept
# under fuzz/findings/.
set -euo pipefail
seconds="${1:-60}"
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
scripts/setup.sh fuzz

work="${MARDO_FUZZ_WORK:-$top/build-fuzz/corpus-work}"
findings="$top/fuzz/findings"
mkdir -p "$findings"
status=0
for harness in build-fuzz/fuzz/fuzz_*; do
    [ -x "$harness" ] || continue
    name="$(basename "$harness")"
    corpus="$work/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds+=("fuzz/corpus/$name")
    [ -f "fuzz/seeds-$name.txt" ] && while read -r dir; do [ -d "$dir" ] && seeds+=("$dir"); done < "fuzz/seeds-$name.txt"
    dict=()
    [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
    # Extra libFuzzer flags of one harness, e.g. a shorter -max_len for speed.
    options=()
    [ -f "fuzz/$name.options" ] && read -r -a options < "fuzz/$name.options"
    echo "== $name for ${seconds}s"
    if ! "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$findings/$name-" "${dict[@]}" "${options[@]}" "$corpus" "${seeds[@]}" 2>&1 | tee "$work/$name.log" | tail -n 12; then
        echo "!! $name found a problem: see $findings" >&2
        status=1
    fi
done
exit $status
