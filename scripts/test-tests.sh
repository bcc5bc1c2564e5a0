#!/usr/bin/env bash
# Runs scripts/test with stand-ins for cmake, npm, dpkg-query and ctest (the last one
# reports from inside the private session it is given), and checks that the run
# leaves no sandbox behind and nothing in the temporary folder, passes ctest's status
# on and gets a bus that can start none of the machine's services: a desktop portal is
# planted among the service folders for that.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d /tmp/qelt-test-tests.XXXXXX)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/share/dbus-1/services"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/npm"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
cat >"$work/bin/ctest" <<'SH'
#!/bin/sh
printf '%s\n' "$HOME" >"$QELT_TEST_TESTS_OUT/home"
# As a sound client without a runtime folder does: a pulse-* folder in the temporary folder.
mktemp -d "${TMPDIR:-/tmp}/pulse-XXXXXXXXXXXX" >"$QELT_TEST_TESTS_OUT/pulse"
dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.ListActivatableNames >"$QELT_TEST_TESTS_OUT/activatable"
exit "$QELT_TEST_TESTS_STATUS"
SH
chmod +x "$work/bin/"*
printf '[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/true\n' \
  >"$work/share/dbus-1/services/org.freedesktop.portal.Desktop.service"

# name | ctest's status | scripts/test's status
cases=(
  'a passing suite|0|0'
  'a failing suite|8|8'
)

failed=0
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r name ctest want <<<"$row"
  n=$((n + 1))
  out="$work/$n"
  mkdir -p "$out"
  status=0
  output="$(PATH="$work/bin:$PATH" XDG_DATA_DIRS="$work/share:/usr/local/share:/usr/share" \
    QELT_BUILD="$work/build" QELT_TEST_TESTS_OUT="$out" QELT_TEST_TESTS_STATUS="$ctest" \
    bash "$here/test" 2>&1)" || status=$?
  problems=()
  [ "$status" -eq "$want" ] || problems+=("status $status (want $want)")
  if [ ! -s "$out/home" ]; then
    problems+=("ctest did not run")
  else
    sandbox="$(dirname "$(cat "$out/home")")"
    [ ! -e "$sandbox" ] || { problems+=("the sandbox $sandbox is left"); rm -rf "$sandbox"; }
    pulse="$(cat "$out/pulse" 2>/dev/null)"
    [ -z "$pulse" ] || [ ! -e "$pulse" ] || { problems+=("$pulse is left"); rm -rf "$pulse"; }
  fi
  activatable="$(tr -s ' \n' '\n\n' <"$out/activatable" 2>/dev/null | grep -v -e '^$' -e '^array' -e '^\[' -e '^\]' || true)"
  [ "$activatable" = "org.freedesktop.DBus" ] || problems+=("the bus can start: $(echo $activatable)")
  if [ "${#problems[@]}" -gt 0 ]; then
    echo "FAIL: $name: $(IFS=";"; echo "${problems[*]}"); output:" >&2
    printf '%s\n' "$output" >&2
    failed=$((failed + 1))
  else
    echo "ok: $name"
  fi
done
[ "$failed" -eq 0 ] || { echo "$failed of $n cases failed" >&2; exit 1; }
echo "all $n cases passed"
