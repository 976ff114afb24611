#!/bin/bash
# Makes the README's pictures (docs/*.png) from the real window: starts
# mardo-telemetry on a virtual X screen (Xvfb) with samples/sample.kss, drives
# it with xdotool as a person would, and photographs the window with the
# window tests' screen_grab. Every step waits for what it acts on to show.
#
#   scripts/readme-pictures.sh [--no-build] [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR is build by default, OUT_DIR docs. Needs Xvfb and xdotool
# (scripts/setup.sh installs both for the tests) and first builds the two
# programs it runs, unless --no-build says they are built already.
set -euo pipefail

building=yes
if [ "${1:-}" = --no-build ]; then
    building=
    shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && realpath -m "${1:-build}")
docs=$(cd "$root" && realpath -m "${2:-docs}")
program=$build/bin/mardo-telemetry
grab=$build/bin/screen_grab
# The window names its input in the status line: a copy of the sample in a
# folder of a plain name, the same on every machine, not a random one.
# READMEPICTURES_INPUT names another folder, the script's own to empty (the
# test's, in the build folder, so a run cut short leaves nothing in the way).
passes=${READMEPICTURES_INPUT:-/tmp/passes}
sample=$passes/sample.kss

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool not found (scripts/setup.sh installs it)" >&2; exit 1; }
done
if [ -n "$building" ]; then
    cmake --build "$build" --target mardo-telemetry screen_grab >/dev/null
fi
for built in "$program" "$grab"; do
    [ -x "$built" ] || { echo "$built is missing" >&2; exit 1; }
done
mkdir -p "$docs"

if [ -n "${READMEPICTURES_INPUT:-}" ]; then rm -rf "$passes"; fi
mkdir "$passes" || { echo "$passes is there already; remove it first" >&2; exit 1; }
cp "$root/samples/sample.kss" "$sample"
work=$(mktemp -d)
xvfb=
window_pid=
cleanup() {
    if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work" "$passes"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Xvfb picks a free display and names it once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -br -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
waited=0
until [ -s "$work/display" ]; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -lt 200 ] || { echo "Xvfb did not start" >&2; exit 1; }
done
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 TZ=UTC
# No conf.ini of the user: the window as it starts on a fresh machine.
export XDG_CONFIG_HOME=$work/config

fail() {
    echo "readme-pictures: $*" >&2
    exit 1
}

# Runs a check again every 0.1 s until it succeeds, for at most 20 s.
wait_until() {
    local tries=0
    until "$@" >/dev/null 2>&1; do
        sleep 0.1
        tries=$((tries + 1))
        [ "$tries" -lt 200 ] || return 1
    done
}

visible_windows() { xdotool search --onlyvisible --pid "$window_pid" 2>/dev/null | wc -l; }
menu_shown() { [ "$(visible_windows)" -gt 1 ]; }
menu_gone() { [ "$(visible_windows)" -eq 1 ]; }
# The left edge on the screen of the menu shown now besides the main window.
shown_menu_left() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$window_pid"); do
        if [ "$id" != "$window" ]; then
            (eval "$(xdotool getwindowgeometry --shell "$id")" && echo "$X")
            return
        fi
    done
}
# A menu further right along the bar than the one whose left edge was $1.
menu_right_of() {
    local left
    left=$(shown_menu_left)
    [ -n "$left" ] && [ "$left" -gt "$1" ]
}

# The main window's place: X, Y, WIDTH and HEIGHT.
window_geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    area="$X $Y $WIDTH $HEIGHT"
    client_top=$((Y + HEIGHT - 639)) # below the menu bar
}

# The window once it has come to rest, into OUT_DIR/NAME; with a second
# argument, once it has changed from that picture and come to rest.
photograph() {
    window_geometry
    local wait=(--steady)
    if [ $# -gt 1 ]; then wait=(--changed "$2"); fi
    # shellcheck disable=SC2086
    "$grab" "${wait[@]}" "$docs/$1" $area || fail "the window did not come to rest for $1"
    echo "$docs/$1"
}

# The window at rest before a step, for the picture after it.
before() {
    window_geometry
    # shellcheck disable=SC2086
    "$grab" --steady "$work/before.png" $area || fail "the window did not come to rest"
}

# Where a point of the client area is on the screen.
client_point() { echo "$((X + $1)) $((client_top + $2))"; }

# The sample given on the command line, as "mardo-telemetry FILE".
cd "$work"
"$program" "$sample" >"$work/program.log" 2>&1 &
window_pid=$!
window=$(xdotool search --sync --onlyvisible --name '^MARDO-x Telemetry' | head -n1)
[ -n "$window" ] || fail "the window did not show"
window_geometry
# A value in the box of Battery Voltage: the records are on screen.
# shellcheck disable=SC2046
wait_until "$grab" --ink "$work/value.png" $(client_point 148 28) 40 12 || fail "no record came on screen"

# A click on a bar right of the chart's middle browses to its record (14)
# and marks it; the pointer then rests beside the chart, not over it.
chart_x=440
chart_y=440
# shellcheck disable=SC2046
xdotool mousemove $(client_point $chart_x $chart_y) click 1
# shellcheck disable=SC2046
xdotool mousemove $(client_point 680 630)

# The Live menu open: File, then Right twice along the menu bar.
# shellcheck disable=SC2046
xdotool mousemove $(client_point 12 -10) click 1
wait_until menu_shown || fail "the File menu did not open"
left=$(shown_menu_left)
for menu in "TLM File" Live; do
    xdotool key Right
    wait_until menu_right_of "$left" || fail "the $menu menu did not open"
    left=$(shown_menu_left)
done
photograph main-window.png
xdotool key Escape Escape
wait_until menu_gone || fail "the menu stayed open"

# Shift and a click on Temp Solar #2 chart the first three solar panels together.
before
# shellcheck disable=SC2046
xdotool mousemove $(client_point 470 80) keydown shift click 1 keyup shift
# shellcheck disable=SC2046
xdotool mousemove $(client_point 680 630)
photograph decoded-sample.png "$work/before.png"

# Battery Voltage again as lines ("B" off), on the time axis from the
# chart's menu, zoomed in around the marked record.
# shellcheck disable=SC2046
xdotool mousemove $(client_point 22 32) click 1
# shellcheck disable=SC2046
xdotool mousemove $(client_point 646 584) click 1
# shellcheck disable=SC2046
xdotool mousemove $(client_point $chart_x $chart_y) click 3
wait_until menu_shown || fail "the chart's menu did not open"
xdotool key Down Down Return
wait_until menu_gone || fail "the chart's menu stayed open"
before
# shellcheck disable=SC2046
xdotool mousemove $(client_point $((chart_x + 20)) $chart_y) click --repeat 3 --delay 150 4
# shellcheck disable=SC2046
xdotool mousemove $(client_point 680 630)
photograph chart-time-axis.png "$work/before.png"
