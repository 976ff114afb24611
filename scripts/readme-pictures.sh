#!/bin/bash
# Makes the README's pictures (docs/*.png) from the real window: starts
# mardo-telemetry on a virtual X screen (Xvfb) with samples/sample.kss, drives
# it with xdotool as a person would, and photographs the window with the
# window tests' screen_grab. Every step waits for what it acts on to show.
# A second run of the window, as a station's, has a limits file, the
# Overview, forwarding and a fetch, against a KISS server, a SiDS server and
# a SatNOGS DB of its own on 127.0.0.1 (the tests' stand_in_servers): no
# other host is asked.
#
#   scripts/readme-pictures.sh [--no-build] [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR is build by default, OUT_DIR docs. Needs Xvfb and xdotool
# (scripts/setup.sh installs both for the tests) and first builds the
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
servers=$build/bin/stand_in_servers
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
    cmake --build "$build" --target mardo-telemetry screen_grab stand_in_servers >/dev/null
fi
for built in "$program" "$grab" "$servers"; do
    [ -x "$built" ] || { echo "$built is missing" >&2; exit 1; }
done
mkdir -p "$docs"

if [ -n "${READMEPICTURES_INPUT:-}" ]; then rm -rf "$passes"; fi
mkdir "$passes" || { echo "$passes is there already; remove it first" >&2; exit 1; }
cp "$root/samples/sample.kss" "$sample"
work=$(mktemp -d)
xvfb=
window_pid=
servers_pid=
cleanup() {
    if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; fi
    if [ -n "$servers_pid" ]; then kill "$servers_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work" "$passes"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Xvfb picks a free display and names it once it accepts connections. The
# screen has room for the Overview beside the main window.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -br -noreset 3>"$work/display" 2>/dev/null &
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

# The program's windows shown besides those that stay (the main window and
# the Overview, in $staying): menus and dialogs.
passing_windows() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$window_pid" 2>/dev/null); do
        [[ " $staying " == *" $id "* ]] || echo "$id"
    done
}
menu_shown() { [ -n "$(passing_windows)" ]; }
menu_gone() { [ -z "$(passing_windows)" ]; }
# The left edge on the screen of the menu shown now besides the main window.
shown_menu_left() {
    local id
    for id in $(passing_windows); do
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

# Another window of the program, the X window $2, at rest into OUT_DIR/$1.
photograph_other() {
    # shellcheck disable=SC2034 # xdotool sets SCREEN and WINDOW too
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$2")"
    "$grab" --steady "$docs/$1" "$X" "$Y" "$WIDTH" "$HEIGHT" || fail "the window did not come to rest for $1"
    echo "$docs/$1"
}

# The first shown window whose title matches $1.
shown_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        echo "$id"
        return 0
    done
    return 1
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
staying=$window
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

kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=

# The station: the sample's limits in force, the station and two NORAD
# numbers in conf.ini, and servers of its own on 127.0.0.1.
key=0123456789abcdef0123456789abcdef01234567
"$servers" "$root/samples/sample.kss" "$root/samples/satnogs-sample.csv" T2YRC 99902 "$key" \
    >"$work/events" 2>"$work/servers.log" &
servers_pid=$!
# KISS_PORT, SIDS_URL and SATNOGS_DB_URL come first.
wait_until grep -q '^SATNOGS_DB_URL = ' "$work/events" || fail "the stand-in servers did not start"
kiss_port=$(sed -n 's/^KISS_PORT = //p' "$work/events")
station=$work/station/mardo-telemetry
mkdir -p "$station"
cp "$root/samples/limits.ini" "$station/limits.ini"
{
    printf '%s\n' "STATION_CALLSIGN = DL0ABC" "STATION_LONGITUDE = 13.4" "STATION_LATITUDE = 52.5" \
        "NORAD_T1OFK = 99901" "NORAD_T2YRC = 99902" "SATNOGS_API_KEY = $key" "LIVE_PATH = $passes"
    grep -E '^(SIDS_URL|SATNOGS_DB_URL) = ' "$work/events"
} >"$station/conf.ini"
# Fetched exports go to the documents folder: one of a plain name too.
export XDG_CONFIG_HOME=$work/station HOME=$passes XDG_DATA_HOME=$work/data

"$program" "$sample" >"$work/station.log" 2>&1 &
window_pid=$!
window=$(xdotool search --sync --onlyvisible --pid "$window_pid" --name '^MARDO-x Telemetry' | head -n1)
[ -n "$window" ] || fail "the station's window did not show"
staying=$window
window_geometry
# shellcheck disable=SC2046
wait_until "$grab" --ink "$work/value.png" $(client_point 148 28) 40 12 || fail "no record came on screen"
# Battery Voltage as lines ("B" off): the value axis spans the values, and
# the bands beyond the limits show beside them.
before
# shellcheck disable=SC2046
xdotool mousemove $(client_point 646 584) click 1
# shellcheck disable=SC2046
xdotool mousemove $(client_point 680 630)
photograph limits.png "$work/before.png"

# The Overview by its key, beside the main window: a screen's width from
# the left edge leaves it room.
xdotool windowmove --sync "$window" 40 120
window_geometry
xdotool windowfocus --sync "$window" key ctrl+shift+o
wait_until shown_window '^MARDO Constellation$' || fail "the Overview did not show"
overview=$(shown_window '^MARDO Constellation$')
photograph_other overview.png "$overview"
staying="$window $overview"

# A menu of the bar, the first ($1 = 0) or one further right, opened with
# a click on File and Right, then one of its items by its key ($2).
window_gone() { ! xdotool search --onlyvisible --pid "$window_pid" 2>/dev/null | grep -qx "$1"; }
menu_item() {
    local left step menu
    # shellcheck disable=SC2046
    xdotool mousemove $(client_point 12 -10) click 1
    wait_until menu_shown || fail "the File menu did not open"
    for ((step = 0; step < $1; step++)); do
        left=$(shown_menu_left)
        xdotool key Right
        wait_until menu_right_of "$left" || fail "menu $((step + 2)) of the bar did not open"
    done
    menu=$(passing_windows)
    xdotool key "$2"
    wait_until window_gone "$menu" || fail "the menu stayed open after $2"
    # shellcheck disable=SC2046
    xdotool mousemove $(client_point 680 630)
}
reports() { grep -c '^sids ' "$work/events" || true; }

# Live > Forward to SatNOGS, then Live > Connect to KISS Server… on the
# stand-in's port: the pass comes in and goes out to the SiDS server.
menu_item 2 n
menu_item 2 c
wait_until shown_window '^Connect to KISS Server$' || fail "the connect dialog did not show"
xdotool windowfocus --sync "$(shown_window '^Connect to KISS Server$')"
# The host is proposed; Tab selects the port, which the typing replaces.
xdotool key Tab
xdotool type --delay 5 "$kiss_port"
xdotool key Return
wait_until grep -q '^kiss sent' "$work/events" || fail "the window did not connect"
# Every beacon reported: no new report while the status line, which counts
# them twice a second, stays the same for longer than that.
forwarding_done() {
    local count
    count=$(reports)
    [ "$count" -gt 0 ] || return 1
    # shellcheck disable=SC2046
    "$grab" "$work/status1.png" $(client_point 0 604) 687 24 || return 1
    sleep 0.7
    # shellcheck disable=SC2046
    "$grab" "$work/status2.png" $(client_point 0 604) 687 24 || return 1
    cmp -s "$work/status1.png" "$work/status2.png" && [ "$(reports)" = "$count" ]
}
wait_until forwarding_done || fail "forwarding did not come to rest"
photograph forwarding.png
menu_item 2 d

# File > Fetch from SatNOGS DB… for T2YRC, from 2026-12-13 to the morning
# of 2026-12-14.
menu_item 0 f
wait_until shown_window '^Fetch from SatNOGS DB$' || fail "the fetch dialog did not show"
dialog=$(shown_window '^Fetch from SatNOGS DB$')
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a
xdotool type --delay 5 T2YRC
xdotool key Tab ctrl+a
xdotool type --delay 5 "2026-12-13 00:00:00"
xdotool key Tab ctrl+a
xdotool type --delay 5 "2026-12-14 06:00:00"
photograph_other fetch-dialog.png "$dialog"
before
xdotool key Return
fetched() { ls "$passes"/Documents/satnogs-T2YRC-*.csv; }
wait_until fetched || fail "nothing was fetched"
photograph fetch.png "$work/before.png"
