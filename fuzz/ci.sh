#!/usr/bin/env bash
# CI's look at the fuzz harnesses: builds them (fuzz preset, clang) and runs
# each a few seconds (default 5) from its seeds, in a work corpus of its own
# that is removed afterwards. A crash or sanitizer report fails it, as in
# fuzz/run.sh, which does the work.
set -euo pipefail
seconds="${1:-5}"
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
MARDO_FUZZ_WORK="$work" "$top/fuzz/run.sh" "$seconds"
