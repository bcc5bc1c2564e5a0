#!/bin/bash
# Runs a test program against a private screen-cast chain on a D-Bus session of its own, so
# that no other test meets it: PipeWire with WirePlumber (which links streams) and, for
# "wayland", a headless sway (as nobody: sway refuses to run as root) with the desktop
# portal and its wlroots backend (no chooser: it casts the headless output). Ends only the
# processes it started, by PID. Exits 77 (skipped) where the machine cannot run them, or
# where the test skipped itself.
#   scripts/screencast-test.sh pipewire|wayland <program> [arguments...]
set -u
mode="$1"
shift
portal=/usr/libexec/xdg-desktop-portal
backend=/usr/libexec/xdg-desktop-portal-wlr
tools=(pipewire wireplumber dbus-daemon)
[ "$mode" = wayland ] && tools+=(sway setpriv "$portal" "$backend")
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "screencast-test: $tool is missing; skipped" >&2
    exit 77
  fi
done
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
folder="$(mktemp -d /tmp/qelt-screencast.XXXXXX)"
pids=()
finish() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$folder"
}
trap finish EXIT
skip() {
  echo "screencast-test: $1; skipped" >&2
  for log in "$folder"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 5 "$log" >&2; }
  done
  exit 77
}
# Waits up to 5 s for a condition.
await() {
  local _
  for _ in $(seq 1 50); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    "string:$1" 2>/dev/null | grep -q true
}

mkdir -m 700 "$folder/runtime" "$folder/home"
export XDG_RUNTIME_DIR="$folder/runtime" HOME="$folder/home"
exec 3>"$folder/bus"
dbus-daemon --config-file="$here/test-bus.conf" --nofork --print-address=3 >"$folder/dbus.log" 2>&1 &
pids+=($!)
await '[ -s "$folder/bus" ]' || skip "no D-Bus session"
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$folder/bus")"

if [ "$mode" = wayland ]; then
  mkdir -m 700 "$folder/compositor" "$folder/nobody"
  chown nobody "$folder/compositor" "$folder/nobody"
  chmod 711 "$folder"
  printf 'output HEADLESS-1 resolution 640x480\noutput HEADLESS-1 bg #ffffff solid_color\n' >"$folder/sway.conf"
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH="$PATH" HOME="$folder/nobody" XDG_RUNTIME_DIR="$folder/compositor" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$folder/sway.conf" >"$folder/sway.log" 2>&1 &
  pids+=($!)
  await '[ -S "$folder/compositor/wayland-1" ]' || skip "sway did not start"
  export WAYLAND_DISPLAY="$folder/compositor/wayland-1" XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
  export SWAYSOCK="$(ls "$folder"/compositor/sway-ipc.*.sock 2>/dev/null | head -n1)"
fi

pipewire >"$folder/pipewire.log" 2>&1 &
pids+=($!)
await '[ -S "$XDG_RUNTIME_DIR/pipewire-0" ]' || skip "PipeWire did not start"
wireplumber >"$folder/wireplumber.log" 2>&1 &
pids+=($!)
sleep 0.5
kill -0 "${pids[-1]}" 2>/dev/null || skip "WirePlumber did not start"
export QELT_PIPEWIRE_SCREEN=1

if [ "$mode" = wayland ]; then
  printf '[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n' >"$folder/wlr.conf"
  "$backend" -l INFO -c "$folder/wlr.conf" >"$folder/backend.log" 2>&1 &
  pids+=($!)
  await 'owned org.freedesktop.impl.portal.desktop.wlr' || skip "the portal's backend did not start"
  "$portal" >"$folder/portal.log" 2>&1 &
  pids+=($!)
  await 'dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
           org.freedesktop.DBus.Properties.Get string:org.freedesktop.portal.ScreenCast \
           string:AvailableSourceTypes 2>/dev/null | grep -q "uint32 [1-7]"' || skip "the portal offers no screen cast"
  export QELT_WAYLAND_SCREEN=1 QELT_PORTAL_BACKEND_LOG="$folder/backend.log"
fi

"$@" 2>&1 | tee "$folder/test.out"
result=${PIPESTATUS[0]}
if [ "$result" -eq 0 ] && grep -q '^\[  SKIPPED \]' "$folder/test.out"; then
  exit 77
fi
exit "$result"
