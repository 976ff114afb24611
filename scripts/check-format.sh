#!/usr/bin/env bash
# Checks that the C++ sources are formatted as .clang-format says, with
# Debian 12's clang-format (installed by scripts/setup.sh for the tests), so
# every machine formats alike. Lists each difference; a non-zero status if any.
# Fix a file with: clang-format -i FILE
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

command -v clang-format >/dev/null || { echo "clang-format not found: scripts/setup.sh installs it" >&2; exit 1; }
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp')
status=0
clang-format --dry-run -Werror "${files[@]}" || status=$?
if [ "$status" -ne 0 ]; then
    echo "!! files differ from .clang-format ($(clang-format --version)); clang-format -i FILE fixes one" >&2
else
    echo "== ${#files[@]} files formatted as .clang-format says"
fi
exit "$status"
