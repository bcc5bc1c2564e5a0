# Runs inside the private D-Bus session made by scripts/test.
set -euo pipefail
printf '%s' qelt-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done
status=0
ctest --test-dir "$QELT_BUILD" -j "$(nproc)" --output-on-failure  "$@" || status=$?
pkill -u "$(id -u)" -f 'gnome-keyring-daemon --unlock' 2>/dev/null || true
exit "$status"
