# Runs inside the private D-Bus session made by scripts/test.
set -euo pipefail
# Our own keyring daemon, in the foreground so that we know its PID and end only it.
keyring_pid=""
coproc KEYRING { gnome-keyring-daemon --foreground --unlock --components=secrets; }
keyring_pid="$KEYRING_PID"
printf '%s' qelt-test >&"${KEYRING[1]}"
exec {KEYRING[1]}>&-
trap '[ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done
status=0
ctest --test-dir "$QELT_BUILD" -j "${QELT_JOBS:-$(nproc)}" --output-on-failure  "$@" || status=$?
exit "$status"
