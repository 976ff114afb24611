#!/usr/bin/env bash
# The Debian package's checks, one per call:
#   package_check.sh build WORK CPACK_CONFIG   makes WORK/mardo-telemetry.deb and unpacks it into WORK/root
#   package_check.sh CHECK WORK SOURCE_DIR VERSION
# CHECK: desktop_entry, appstream, lintian, mime_association, unpacked_programs.
set -euo pipefail

check="$1"
work="$2"
deb="$work/mardo-telemetry.deb"
root="$work/root"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

case "$check" in
build)
    rm -rf "$work"
    mkdir -p "$work"
    cpack --config "$3" -B "$work/cpack" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack"; }
    built=("$work"/cpack/*.deb)
    [ ${#built[@]} -eq 1 ] || fail "expected one package, found: ${built[*]}"
    cp "${built[0]}" "$deb"
    dpkg-deb -x "$deb" "$root"
    dpkg-deb --info "$deb"
    ;;
desktop_entry)
    desktop-file-validate "$root/usr/share/applications/mardo-telemetry.desktop"
    grep -qx 'Name=MARDO Telemetry Decoder' "$root/usr/share/applications/mardo-telemetry.desktop" ||
        fail "the entry does not name the program"
    ;;
appstream)
    appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml
    ;;
lintian)
    # As root lintian only warns about it; the package is what is judged.
    lintian --allow-root --fail-on error --display-info "$deb"
    ;;
mime_association)
    # A desktop of its own: only the package's data, in a temporary XDG folder.
    xdg="$(mktemp -d)"
    trap 'rm -rf "$xdg"' EXIT
    mkdir -p "$xdg/data/mime/packages" "$xdg/data/applications" "$xdg/config" "$xdg/files"
    cp "$root"/usr/share/mime/packages/*.xml "$xdg/data/mime/packages/"
    cp "$root"/usr/share/applications/*.desktop "$xdg/data/applications/"
    export XDG_DATA_HOME="$xdg/data" XDG_DATA_DIRS="$xdg/data" XDG_CONFIG_HOME="$xdg/config"
    export XDG_CONFIG_DIRS="$xdg/config" XDG_CURRENT_DESKTOP=X-Generic HOME="$xdg"
    update-mime-database "$xdg/data/mime"
    update-desktop-database "$xdg/data/applications"
    cp "$3/samples/sample.kss" "$xdg/files/pass.kss"
    cp "$3/samples/sample.kss" "$xdg/files/pass.kiss"
    cp "$3/samples/sample.kss" "$xdg/files/capture.bin" # known by its first byte, FEND
    printf 'no frame end first\n' >"$xdg/files/notes.bin"
    for file in pass.kss pass.kiss capture.bin; do
        type="$(xdg-mime query filetype "$xdg/files/$file")"
        [ "$type" = application/x-kiss-log ] || fail "$file is '$type', not application/x-kiss-log"
    done
    type="$(xdg-mime query filetype "$xdg/files/notes.bin")"
    [ "$type" != application/x-kiss-log ] || fail "a file without FEND first is taken for a KISS log"
    app="$(xdg-mime query default application/x-kiss-log)"
    [ "$app" = mardo-telemetry.desktop ] || fail "KISS logs open with '$app', not mardo-telemetry.desktop"
    ;;
unpacked_programs)
    source_dir="$3"
    version="$4"
    out="$(mktemp -d)"
    trap 'rm -rf "$out"' EXIT
    # The package's programs, found through the package's own folders.
    "$root/usr/bin/mardo-decode" --quiet --csv "$out/sample.csv" "$source_dir/samples/sample.kss"
    cmp "$out/sample.csv" "$source_dir/tests/cli/data/sample-T1OFK.expected.csv" ||
        fail "the packaged mardo-decode decodes the sample differently"
    [ "$("$root/usr/bin/mardo-decode" --version)" = "mardo-decode $version" ] || fail "mardo-decode --version"
    [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/mardo-telemetry" --version)" = "mardo-telemetry $version" ] ||
        fail "mardo-telemetry --version"
    package_version="$(dpkg-deb -f "$deb" Version)"
    [ "${package_version%-*}" = "$version" ] || fail "the package's version $package_version is not $version"
    [ -s "$root/usr/share/icons/hicolor/scalable/apps/mardo-telemetry.svg" ] || fail "no scalable icon"
    for side in 16 22 24 32 48 64 128 256; do
        png="$root/usr/share/icons/hicolor/${side}x${side}/apps/mardo-telemetry.png"
        file -b "$png" | grep -q "PNG image data, $side x $side" || fail "$png is not a $side x $side PNG"
    done
    man -l "$root/usr/share/man/man1/mardo-decode.1.gz" | grep -q -- '--max-records' || fail "manual page of mardo-decode"
    ;;
*)
    fail "unknown check $check"
    ;;
esac
