#!/bin/bash
# Makes the README's pictures into OUT_DIR with scripts/readme-pictures.sh
# and checks each: there, of its window's size, and not blank (a window
# drawn shows many colours; an empty or black one a few). Every picture the
# README shows must be among them.
#
#   tests/e2e/readme_pictures_check.sh BUILD_DIR OUT_DIR
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
out=$2
facts=$build/bin/picture_facts

rm -rf "$out"
"$root/scripts/readme-pictures.sh" --no-build "$build" "$out"

failed=0
problem() {
    echo "readme_pictures_check: $*" >&2
    failed=1
}

# Name, width and height: the main window at its default size (its client
# area and the menu bar), the Overview and the fetch dialog as they open.
while read -r name width height; do
    if [ ! -f "$out/$name" ]; then
        problem "$name was not made"
        continue
    fi
    read -r w h colours < <("$facts" "$out/$name") || {
        problem "$name is no picture"
        continue
    }
    if [ "$width" != - ] && { [ "$w" != "$width" ] || [ "$h" != "$height" ]; }; then
        problem "$name is ${w}x$h, not ${width}x$height"
    fi
    if [ "$w" -lt 100 ] || [ "$h" -lt 60 ]; then
        problem "$name is only ${w}x$h"
    fi
    if [ "$colours" -lt 30 ]; then
        problem "$name looks blank: $colours colours"
    fi
done <<'PICTURES'
main-window.png 687 657
decoded-sample.png 687 657
chart-time-axis.png 687 657
limits.png 687 657
forwarding.png 687 657
fetch.png 687 657
overview.png - -
fetch-dialog.png - -
PICTURES

# The README shows only pictures the script makes.
while read -r shown; do
    [ -f "$out/$(basename "$shown")" ] || problem "the README shows $shown, which the script does not make"
done < <(grep -o '(docs/[^)]*\.png)' "$root/README.md" | tr -d '()')

exit "$failed"
