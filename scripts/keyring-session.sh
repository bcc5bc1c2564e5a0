# Runs a command inside a private D-Bus session (scripts/test, scripts/bench-startup):
# first our own unlocked keyring, in the foreground so that we know its PID and end
# only it, then the command; exits with the command's status.
set -euo pipefail
keyring_pid=""
coproc KEYRING { gnome-keyring-daemon --foreground --unlock --components=secrets; }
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
"$@" || status=$?
exit "$status"
