#!/bin/sh
# The program started with no display at all (no DISPLAY, no WAYLAND_DISPLAY,
# no platform chosen) must say so in one line that tells how to run it, and
# end with status 1 rather than abort.
#   no_display_test.sh <Dravenlok>
set -u
program=$1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=/nonexistent "$program" 2>&1 </dev/null)
status=$?
printf 'status %s, output:\n%s\n' "$status" "$out"
[ "$status" -eq 1 ] || { echo "FAILED: status $status, expected 1"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "FAILED: not one line"; exit 1; }
case $out in
*xvfb-run*DISPLAY*|*DISPLAY*xvfb-run*) ;;
*) echo "FAILED: the line does not name xvfb-run and DISPLAY"; exit 1 ;;
esac
