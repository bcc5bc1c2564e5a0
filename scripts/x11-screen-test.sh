#!/bin/bash
# Runs a test program against a private X server (Xvfb, 1280x800) with a window manager
# (twm: without one no window is listed for sharing). Ends only the processes it
# started, by PID. Exits 77 (skipped) where the machine cannot run them.
#   scripts/x11-screen-test.sh <program> [arguments...]
set -u
if ! command -v Xvfb >/dev/null || ! command -v twm >/dev/null; then
  echo "x11-screen-test: Xvfb or twm is missing; skipped" >&2
  exit 77
fi
folder="$(mktemp -d /tmp/qelt-x11.XXXXXX)"
xvfb="" wm=""
finish() {
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
  rm -rf "$folder"
}
trap finish EXIT
exec 3>"$folder/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$folder/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 50); do
  [ -s "$folder/display" ] && break
  sleep 0.1
done
if [ ! -s "$folder/display" ]; then
  echo "x11-screen-test: Xvfb did not start; skipped" >&2
  exit 77
fi
export DISPLAY=":$(head -n1 "$folder/display")"
# The X server has only its built-in font: twm's own fonts would make it give up.
printf 'TitleFont "fixed"\nResizeFont "fixed"\nMenuFont "fixed"\nIconFont "fixed"\nIconManagerFont "fixed"\n' >"$folder/twmrc"
LC_ALL=C twm -f "$folder/twmrc" >"$folder/twm.log" 2>&1 &
wm=$!
sleep 0.5
if ! kill -0 "$wm" 2>/dev/null; then
  echo "x11-screen-test: twm did not start; skipped" >&2
  sed -n 1,5p "$folder/twm.log" >&2
  wm=""
  exit 77
fi
export QELT_X11_SCREEN=1
"$@"
