#!/usr/bin/env bash
# Runs move-to-wings.py on a small flat checkout: the folders go to their wings and what names
# them follows, a second run changes nothing, a folder the table does not list stops it before
# anything moves, and a folder given another wing moves there.
set -euo pipefail

move="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/move-to-wings.py"
work="$(mktemp -d /tmp/qelt-move-to-wings.XXXXXX)"
trap 'rm -rf "$work"' EXIT

failed=0
check() {
  local name="$1"
  shift
  if "$@"; then
    echo "ok: $name"
  else
    echo "FAIL: $name" >&2
    failed=$((failed + 1))
  fi
}

# Low (wing base) and High (wing top) in the core, their tests, a program folder that stays,
# and the lines that name them: a source list, a path through the tree, a comment naming an
# include, and a test's include of another area's fixture.
checkout() {
  local t="$1"
  mkdir -p "$t/scripts" "$t/docs" "$t/QeltCore/Low/Helper" "$t/QeltCore/High" "$t/QeltCore/App" \
    "$t/QeltCoreTests/Low" "$t/QeltCoreTests/High"
  printf 'wing base\nwing top\nLow base\nHigh top\nApp -\n' >"$t/scripts/wings.txt"
  cat >"$t/QeltCore/CMakeLists.txt" <<'CMAKE'
# High/High.h is its entry.
qelt_area(QeltCore Low)
qelt_area(QeltCore High DEPENDS Low)
add_executable(Helper Low/Helper/main.cpp "${CMAKE_CURRENT_SOURCE_DIR}/High/High.cpp" App/main.cpp)
CMAKE
  printf 'int main() {}\n' >"$t/QeltCore/Low/Helper/main.cpp"
  printf '#pragma once\n' >"$t/QeltCore/Low/Low.h"
  printf '#include "Low/Low.h"\n' >"$t/QeltCore/High/High.cpp"
  printf 'int main() {}\n' >"$t/QeltCore/App/main.cpp"
  printf '#pragma once\n' >"$t/QeltCoreTests/Low/LowFixture.h"
  printf '#include "../Low/LowFixture.h"\n#include "Low/Low.h"\n' >"$t/QeltCoreTests/High/HighTests.cpp"
  printf 'See `QeltCore/Low/Low.h` and QeltCoreTests/High; QeltCore/Lower is another.\n' >"$t/docs/MAP.md"
  git -C "$t" init -q
  git -C "$t" add -A
  git -C "$t" -c user.name=t -c user.email=t@t commit -qm flat
}

t="$work/moved"
checkout "$t"
out="$(python3 "$move" "$t")"
check "the folders go to their wings" test -f "$t/QeltCore/base/Low/Low.h" -a -f "$t/QeltCore/top/High/High.cpp" \
  -a -f "$t/QeltCoreTests/base/Low/LowFixture.h" -a -f "$t/QeltCoreTests/top/High/HighTests.cpp"
check "nothing stays behind" test ! -e "$t/QeltCore/Low" -a ! -e "$t/QeltCoreTests/High"
check "a folder kept at the top stays" test -f "$t/QeltCore/App/main.cpp"
check "the moves are git's" bash -c "git -C '$t' status --porcelain | grep -q '^R  QeltCore/Low/Low.h -> QeltCore/base/Low/Low.h'"
check "a source list follows" grep -qF 'add_executable(Helper base/Low/Helper/main.cpp "${CMAKE_CURRENT_SOURCE_DIR}/top/High/High.cpp" App/main.cpp)' \
  "$t/QeltCore/CMakeLists.txt"
check "a comment naming an include stays" grep -qx '# High/High.h is its entry.' "$t/QeltCore/CMakeLists.txt"
check "a path through the tree follows, a longer name does not" \
  grep -qxF 'See `QeltCore/base/Low/Low.h` and QeltCoreTests/top/High; QeltCore/Lower is another.' "$t/docs/MAP.md"
check "a relative include follows, an area include stays" \
  diff <(printf '#include "../../base/Low/LowFixture.h"\n#include "Low/Low.h"\n') "$t/QeltCoreTests/top/High/HighTests.cpp"
check "it says what it did" test "$out" = "move-to-wings: 4 folders moved, 3 files rewritten"
git -C "$t" add -A
git -C "$t" -c user.name=t -c user.email=t@t commit -qm wings
python3 "$move" "$t" >/dev/null
check "a second run changes nothing" test -z "$(git -C "$t" status --porcelain)"

sed -i 's/^High top/High base/' "$t/scripts/wings.txt"
python3 "$move" "$t" >/dev/null
check "a folder given another wing moves there, and its paths with it" \
  test -f "$t/QeltCore/base/High/High.cpp" -a ! -e "$t/QeltCore/top" -a -f "$t/QeltCoreTests/base/High/HighTests.cpp"
check "its relative include too" grep -qxF '#include "../Low/LowFixture.h"' "$t/QeltCoreTests/base/High/HighTests.cpp"
check "its source list too" grep -qF '"${CMAKE_CURRENT_SOURCE_DIR}/base/High/High.cpp"' "$t/QeltCore/CMakeLists.txt"

t="$work/unlisted"
checkout "$t"
mkdir -p "$t/QeltCore/Extra" && printf '#pragma once\n' >"$t/QeltCore/Extra/Extra.h"
status=0
out="$(python3 "$move" "$t" 2>&1)" || status=$?
check "a folder the table does not list fails the move" test "$status" -eq 1
check "and names it" grep -qF 'QeltCore/Extra is not in scripts/wings.txt' <<<"$out"
check "and nothing moved" test -d "$t/QeltCore/Low" -a -z "$(git -C "$t" status --porcelain --untracked-files=no)"

[ "$failed" -eq 0 ] || { echo "$failed case(s) failed" >&2; exit 1; }
echo "all cases passed"
