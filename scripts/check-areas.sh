#!/usr/bin/env bash
# Holds the core's areas to their declared layering. QeltCore/CMakeLists.txt lists
# every area lowest first with `qelt_area(QeltCore <Area> [DEPENDS area...] ...)`;
# an area may include headers only of the areas its DEPENDS names, each of them
# listed above it, and DEPENDS names nothing it does not include. Fails (status 1)
# on an include of an undeclared or higher area, a declared area that is not
# included, an unlisted area folder, and a cycle.
#
# Usage: check-areas.sh [tree]   (the tree defaults to this checkout)
set -euo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
core="$root/QeltCore"
list="$core/CMakeLists.txt"
[ -f "$list" ] || { echo "check-areas: no $list" >&2; exit 2; }

declare -A level depends
order=()
# One qelt_area call per line; the arguments up to the next keyword are the DEPENDS.
while read -r area rest; do
  [ -n "$area" ] || continue
  if [ -n "${level[$area]+x}" ]; then
    echo "check-areas: $area is listed twice" >&2
    exit 1
  fi
  level[$area]=${#order[@]}
  order+=("$area")
  deps=""
  in_depends=0
  for word in $rest; do
    case "$word" in
      DEPENDS) in_depends=1 ;;
      LIBS) in_depends=0 ;;
      *) [ "$in_depends" -eq 1 ] && deps+="$word " ;;
    esac
  done
  depends[$area]="$deps"
done < <(sed -nE 's/^[[:space:]]*qelt_area\([[:space:]]*QeltCore[[:space:]]+([^)]*)\).*/\1/p' "$list")

failures=0
fail() {
  echo "check-areas: $*" >&2
  failures=$((failures + 1))
}

for dir in "$core"/*/; do
  area="$(basename "$dir")"
  [ -n "${level[$area]+x}" ] || fail "$area is a folder of QeltCore but not listed in $list"
done

for area in "${order[@]}"; do
  dir="$core/$area"
  [ -d "$dir" ] || { fail "$area is listed but has no folder"; continue; }
  declared=" ${depends[$area]}"
  for dep in ${depends[$area]}; do
    if [ -z "${level[$dep]+x}" ]; then
      fail "$area depends on $dep, which is not an area"
    elif [ "${level[$dep]}" -ge "${level[$area]}" ]; then
      fail "$area depends on $dep, which is not listed above it"
    fi
  done

  # Every "<Area>/..." include of another area, with the file that has it.
  declare -A used=()
  while IFS=: read -r file _ included; do
    target="${included%%/*}"
    [ "$target" != "$area" ] || continue
    [ -n "${level[$target]+x}" ] || [ -d "$core/$target" ] || continue
    used[$target]=1
    if [[ "$declared" != *" $target "* ]]; then
      fail "${file#"$root"/} includes $included, but $area does not declare $target"
    elif [ "${level[$target]}" -ge "${level[$area]}" ]; then
      fail "${file#"$root"/} includes $included of $target, which is not below $area"
    fi
  done < <(grep -rHnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[A-Za-z0-9_]+/[^"]+"' \
             --include='*.h' --include='*.cpp' "$dir" 2>/dev/null \
           | sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]+"/:/; s/"$//' || true)
  for dep in ${depends[$area]}; do
    [ -n "${used[$dep]+x}" ] || fail "$area declares $dep but includes none of its headers"
  done
  unset used
done

# A cycle among the declared dependencies (depth-first, colouring areas grey while open).
declare -A colour=()
visit() {
  local area="$1" dep
  colour[$area]=grey
  for dep in ${depends[$area]:-}; do
    [ -n "${level[$dep]+x}" ] || continue
    case "${colour[$dep]:-white}" in
      grey) fail "cycle: $area depends on $dep, which leads back to $area" ;;
      white) visit "$dep" ;;
    esac
  done
  colour[$area]=black
}
for area in "${order[@]}"; do
  [ "${colour[$area]:-white}" = white ] && visit "$area"
done

if [ "$failures" -gt 0 ]; then
  echo "check-areas: $failures fault(s) in the area layering" >&2
  exit 1
fi
echo "check-areas: ${#order[@]} areas, layering holds"
