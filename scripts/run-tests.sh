#!/usr/bin/env bash
# Runs scripts/run with stand-ins for cmake, dpkg-query and the application (a small
# client of the demo server), and checks that without a display it says how to get
# one before building, that it builds the application and the share program only, that the demo server
# of a second run still knows the first run's session and messages, and that the
# second window of --pair ends with the first.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d /tmp/qelt-run-tests.XXXXXX)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/build/QeltMac" "$work/home" "$work/config"
cat >"$work/bin/cmake" <<'SH'
#!/bin/sh
printf '%s\n' "$*" >>"$QELT_RUN_TESTS_OUT/cmake"
SH
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
# The application: signs in and sends on the first run, comes back with the kept token on the next.
cat >"$work/client.js" <<'JS'
const fs = require('fs');
const http = require('http');
const base = process.env.QELT_API_BASE_URL;
const tokenFile = `${process.env.QELT_RUN_TESTS_WORK}/token`;
const report = `${process.env.QELT_RUN_TESTS_OUT}/app`;
function call(method, path, token, body) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? null : Buffer.from(JSON.stringify(body));
    const headers = { 'Content-Type': 'application/json' };
    if (token) headers.Authorization = `Bearer ${token}`;
    if (data) headers['Content-Length'] = data.length;
    const req = http.request(`${base}/api${path}`, { method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        let json = null;
        try { json = JSON.parse(Buffer.concat(chunks).toString('utf8')); } catch { /* not JSON */ }
        resolve({ status: res.statusCode, json });
      });
    });
    req.on('error', reject);
    req.end(data);
  });
}
(async () => {
  if (!fs.existsSync(tokenFile)) {
    const login = await call('POST', '/auth/login', null, { login: 'anna', password: 'demo-parol' });
    const sent = await call('POST', '/chats/dm-sergey/messages', login.json.accessToken, { text: 'Сохранится?' });
    fs.writeFileSync(tokenFile, login.json.accessToken);
    fs.writeFileSync(report, `signed in ${login.status}, sent ${sent.status}\n`);
  } else {
    const token = fs.readFileSync(tokenFile, 'utf8');
    const me = await call('GET', '/users/me', token);
    const page = await call('GET', '/chats/dm-sergey/messages', token);
    const kept = Array.isArray(page.json) && page.json.some((m) => m.text === 'Сохранится?');
    fs.writeFileSync(report, `me ${me.status} ${me.json && me.json.login}, message kept ${kept}\n`);
  }
})().catch((e) => { fs.writeFileSync(report, `failed: ${e.message}\n`); process.exit(1); });
JS
# With --pair: the second window tells its PID and those of its bus and keyring and runs until
# it is ended; the first waits for it, then ends.
cat >"$work/pair.sh" <<'SH'
#!/bin/bash
out="$QELT_RUN_TESTS_OUT"
if [ "$HOME" != "$QELT_RUN_TESTS_WORK/home" ]; then
  pid_of() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" | awk '{print $2}'
  }
  echo "$$ $(pid_of org.freedesktop.DBus) $(pid_of org.freedesktop.secrets)" >"$out/second.tmp"
  mv "$out/second.tmp" "$out/second"
  trap 'exit 0' TERM
  while :; do sleep 0.1; done
fi
for _ in $(seq 1 100); do
  [ -s "$out/second" ] && break
  sleep 0.1
done
SH
printf '#!/bin/sh\n[ -z "$QELT_RUN_TESTS_PAIR" ] || exec bash "%s"\nexec node "%s"\n' "$work/pair.sh" \
  "$work/client.js" >"$work/build/QeltMac/QeltMac"
chmod +x "$work/bin/"* "$work/build/QeltMac/QeltMac"

state="$work/state/qelt/demo-server.json"

build="--build $work/build -j 1 --target QeltMac QeltMacShare"
# name | display | locale | status | text in the output | the stand-in app's report | done first
# (in order: the runs share the state file)
cases=(
  'no display, Russian|none|ru_RU.UTF-8|1|Нет дисплея||'
  'no display, English|none|C.UTF-8|1|No display: neither DISPLAY nor WAYLAND_DISPLAY||'
  'the hint names xvfb-run|none|en_GB.UTF-8|1|xvfb-run -a bash scripts/run||'
  'first run signs in|x11|C.UTF-8|0|Sign in with login: anna|signed in 200, sent 200|'
  'second run keeps the session|wayland|C.UTF-8|0|Sign in with login: anna|me 200 anna, message kept true|'
  'a broken state is set aside and the demo starts over|x11|C.UTF-8|0|could not be read|me 401 undefined, message kept false|printf "{" >"$state"'
)

failed=0
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r name display locale want text report before <<<"$row"
  n=$((n + 1))
  out="$work/$n"
  mkdir -p "$out"
  eval "$before"
  env=(PATH="$work/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
       QELT_BUILD="$work/build" QELT_JOBS=1 LANG="$locale" QELT_RUN_TESTS_OUT="$out" QELT_RUN_TESTS_WORK="$work")
  case "$display" in
    x11) env+=(DISPLAY=:424242) ;;
    wayland) env+=(WAYLAND_DISPLAY=qelt-run-tests) ;;
  esac
  status=0
  output="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QELT_API_BASE_URL -u LC_ALL -u LC_MESSAGES \
    "${env[@]}" bash "$here/run" 2>&1)" || status=$?
  problems=()
  [ "$status" -eq "$want" ] || problems+=("status $status (want $want)")
  [[ "$output" == *"$text"* ]] || problems+=("no \"$text\" in the output")
  if [ -z "$report" ]; then
    [ ! -e "$out/cmake" ] || problems+=("cmake ran: $(tr '\n' ';' <"$out/cmake")")
  else
    [ "$(cat "$out/app" 2>/dev/null)" = "$report" ] || problems+=("the app reported: $(cat "$out/app" 2>/dev/null)")
    grep -qxF -- "$build" "$out/cmake" || problems+=("cmake was asked: $(tr '\n' ';' <"$out/cmake")")
    [ "$(stat -c %a "$state" 2>/dev/null)" = 600 ] || problems+=("the state file is not 0600")
    [ "$(stat -c %a "$(dirname "$state")")" = 700 ] || problems+=("the state folder is not 0700")
    if [ -n "$before" ]; then
      aside=("$state".unreadable-*)
      [ "$(cat "${aside[0]}" 2>/dev/null)" = "{" ] || problems+=("the broken state was not kept aside")
    fi
  fi
  if [ "${#problems[@]}" -gt 0 ]; then
    echo "FAIL: $name: $(IFS=';'; echo "${problems[*]}"); output:" >&2
    printf '%s\n' "$output" >&2
    failed=$((failed + 1))
  else
    echo "ok: $name"
  fi
done
# The second window of --pair, with its bus and keyring, ends with the first.
n=$((n + 1))
out="$work/$n"
mkdir -p "$out"
status=0
output="$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QELT_API_BASE_URL -u LC_ALL -u LC_MESSAGES \
  PATH="$work/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
  QELT_BUILD="$work/build" QELT_JOBS=1 LANG=C.UTF-8 DISPLAY=:424242 QELT_RUN_TESTS_OUT="$out" \
  QELT_RUN_TESTS_WORK="$work" QELT_RUN_TESTS_PAIR=1 bash "$here/run" --pair 2>&1)" || status=$?
problems=()
[ "$status" -eq 0 ] || problems+=("status $status (want 0)")
if read -r window bus keyring <"$out/second" 2>/dev/null && [ -n "$keyring" ]; then
  # The bus is told to end as its session does; it may take a moment.
  for _ in $(seq 1 30); do
    kill -0 "$window" 2>/dev/null || kill -0 "$bus" 2>/dev/null || kill -0 "$keyring" 2>/dev/null || break
    sleep 0.1
  done
  for row in "window $window" "bus $bus" "keyring $keyring"; do
    read -r what pid <<<"$row"
    kill -0 "$pid" 2>/dev/null && { problems+=("the second $what ($pid) is left"); kill "$pid"; }
  done
else
  problems+=("the second window did not start: $(cat "$out/second" 2>/dev/null)")
fi
if [ "${#problems[@]}" -gt 0 ]; then
  echo "FAIL: the pair ends together: $(IFS=';'; echo "${problems[*]}"); output:" >&2
  printf '%s\n' "$output" >&2
  failed=$((failed + 1))
else
  echo "ok: the pair ends together"
fi
[ "$failed" -eq 0 ] || { echo "$failed of $n cases failed" >&2; exit 1; }
echo "all $n cases passed"
