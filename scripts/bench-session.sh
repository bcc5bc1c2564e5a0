# Runs inside the private D-Bus session of scripts/bench-startup: an unlocked
# keyring of our own (ended by its PID), then the driver.
set -euo pipefail
keyring_pid=""
coproc KEYRING { gnome-keyring-daemon --foreground --unlock --components=secrets; }
keyring_pid="$KEYRING_PID"
printf '%s' qelt-bench >&"${KEYRING[1]}"
exec {KEYRING[1]}>&-
trap '[ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done
python3 "$@"
