#!/usr/bin/env bash
# Runs share-entries.sh into scratch folders: every entry lands where its file manager
# reads it, starts the program given (a path with a space), and the desktop entries stay
# valid; with "menus" the "Open with" entry stays out.
set -euo pipefail

script="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/share-entries.sh"
work="$(mktemp -d /tmp/qelt-share-entries.XXXXXX)"
trap 'rm -rf "$work"' EXIT
program="$work/my build/QeltMacShare"
fail=0
expect() {
  if ! eval "$2"; then
    echo "FAIL: $1" >&2
    fail=1
  fi
}

bash "$script" "$program" "$work/all"
for f in applications/qelt-share.desktop Thunar/sendto/qelt-share.desktop nemo/actions/qelt-share.nemo_action \
  kio/servicemenus/qelt-share.desktop; do
  expect "$f is installed" "[ -f '$work/all/$f' ]"
  expect "$f starts the program given" "grep -qF 'Exec=\"$program\" %' '$work/all/$f'"
  expect "$f names the entry" "grep -qx 'Name=Отправить в VAMO' '$work/all/$f'"
done
expect "the launcher entry checks the program" "grep -qxF 'TryExec=$program' '$work/all/applications/qelt-share.desktop'"
expect "Dolphin's menu may be run" "[ -x '$work/all/kio/servicemenus/qelt-share.desktop' ]"
if command -v desktop-file-validate >/dev/null; then
  expect "the launcher entry is valid" "desktop-file-validate '$work/all/applications/qelt-share.desktop'"
  expect "Thunar's entry is valid" "desktop-file-validate '$work/all/Thunar/sendto/qelt-share.desktop'"
fi
bash "$script" "$program" "$work/all"
expect "a second run changes nothing" "[ \"\$(grep -c '^Exec=' '$work/all/applications/qelt-share.desktop')\" = 1 ]"

bash "$script" "$program" "$work/user" menus
expect "menus only: no launcher entry in a user's folder" "[ ! -e '$work/user/applications/qelt-share.desktop' ]"
expect "menus only: Thunar's menu is there" "[ -f '$work/user/Thunar/sendto/qelt-share.desktop' ]"

if bash "$script" "$work/a\"b/QeltMacShare" "$work/bad" 2>/dev/null; then
  echo "FAIL: a path with a quote was written into an entry" >&2
  fail=1
fi
exit "$fail"
