# Runs a command inside a private D-Bus session (scripts/test, scripts/bench-startup,
# the second window of scripts/run --pair): first our own unlocked keyring, in the
# foreground so that we know its PID and end only it, then the command; exits with the
# command's status. With QELT_COMMAND_PID_FILE set, the command's PID is written there.
set -euo pipefail
keyring_pid=""
# exec: the coproc's PID is then the keyring's own, not that of a shell around it.
coproc KEYRING { exec gnome-keyring-daemon --foreground --unlock --components=secrets; }
keyring_pid="$KEYRING_PID"
printf '%s' qelt-session >&"${KEYRING[1]}"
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
if [ -n "${QELT_COMMAND_PID_FILE:-}" ]; then
  # The caller ends the command by the PID written here; the keyring goes with it, and
  # the bus when this script ends.
  # Its own standard input kept: a command put in the background would get /dev/null.
  "$@" <&0 &
  command_pid=$!
  printf '%s\n' "$command_pid" >"$QELT_COMMAND_PID_FILE"
  wait "$command_pid" || status=$?
else
  "$@" || status=$?
fi
exit "$status"
