#!/usr/bin/env bash
# Installs the share program's «Отправить в VAMO» entries under a data folder, each
# starting the given program: usage share-entries.sh <program> <data folder> [menus].
# With "menus" only the file managers' send-to menus (Thunar, Nemo, Dolphin) go in: the
# "Open with" entry lists picture and video types, and under a user's own folder it would
# become their default program for them, so it is installed for all users only
# (/usr/local/share, as root). Safe to re-run; scripts/run runs it.
set -euo pipefail

program="$1"
data="$2"
only="${3:-}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../QeltMacShare/App" && pwd)"

case "$program" in
  *'"'* | *'`'* | *'$'* | *'\'*)
    echo "The share program's path cannot be written into a desktop entry: $program" >&2
    exit 1
    ;;
esac

# Copies an entry with its Exec and TryExec pointing at the program.
entry() {
  local from="$1" to="$2" mode="${3:-644}" line
  mkdir -p "$(dirname "$to")"
  while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
      Exec=QeltMacShare*) printf 'Exec="%s"%s\n' "$program" "${line#Exec=QeltMacShare}" ;;
      TryExec=QeltMacShare) printf 'TryExec=%s\n' "$program" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done <"$source_dir/$from" >"$to.tmp"
  chmod "$mode" "$to.tmp"
  mv "$to.tmp" "$to"
}

entry qelt-share-thunar.desktop "$data/Thunar/sendto/qelt-share.desktop"
entry qelt-share.nemo_action "$data/nemo/actions/qelt-share.nemo_action"
# Dolphin runs a service menu of the user's only when it may be executed.
entry qelt-share-dolphin.desktop "$data/kio/servicemenus/qelt-share.desktop" 755
if [ "$only" != menus ]; then
  entry qelt-share.desktop "$data/applications/qelt-share.desktop"
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$data/applications" || true
  fi
fi
