#!/usr/bin/env bash
# Runs check-areas.sh on small fixture trees: a sound one, and one fault planted
# in it per case. Each case names the status and a piece of the message it expects.
set -euo pipefail

check="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check-areas.sh"
work="$(mktemp -d /tmp/qelt-check-areas.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Base: Low <- Mid <- High, each including exactly what it declares.
sound_tree() {
  local t="$1"
  mkdir -p "$t/QeltCore/Low" "$t/QeltCore/Mid" "$t/QeltCore/High"
  cat >"$t/QeltCore/CMakeLists.txt" <<'CMAKE'
qelt_area(QeltCore Low LIBS Qt6::Core)
qelt_area(QeltCore Mid DEPENDS Low LIBS Qt6::Network)
qelt_area(QeltCore High DEPENDS Low Mid)
CMAKE
  printf '#pragma once\n#include <QtCore/QString>\n#include "Low/Other.h"\n' >"$t/QeltCore/Low/Low.h"
  printf '#pragma once\n' >"$t/QeltCore/Low/Other.h"
  printf '#pragma once\n#include "Low/Low.h"\n' >"$t/QeltCore/Mid/Mid.h"
  printf '#include "Mid/Mid.h"\n' >"$t/QeltCore/Mid/Mid.cpp"
  printf '#include "Low/Low.h"\n#  include "Mid/Mid.h"\n' >"$t/QeltCore/High/High.cpp"
}

# name | expected status | expected text | change to the sound tree (run in the tree)
cases=(
  'sound tree|0|layering holds|true'
  'include of an undeclared area|1|Mid/Mid.h, but Low does not declare Mid|printf "#include \"Mid/Mid.h\"\n" >>QeltCore/Low/Other.h'
  'include of a higher area, declared|1|Mid depends on High, which is not listed above it|sed -i "s/DEPENDS Low LIBS/DEPENDS Low High LIBS/" QeltCore/CMakeLists.txt && printf "#include \"High/High.h\"\n" >>QeltCore/Mid/Mid.cpp'
  'cycle between two areas|1|cycle: |sed -i "s/qelt_area(QeltCore Low LIBS/qelt_area(QeltCore Low DEPENDS Mid LIBS/" QeltCore/CMakeLists.txt && printf "#include \"Mid/Mid.h\"\n" >>QeltCore/Low/Low.h'
  'declared area never included|1|High declares Mid but includes none of its headers|sed -i "s/#  include \"Mid\/Mid.h\"//" QeltCore/High/High.cpp'
  'area folder not listed|1|Extra is a folder of QeltCore but not listed|mkdir QeltCore/Extra && printf "#pragma once\n" >QeltCore/Extra/Extra.h'
  'dependency that is no area|1|High depends on Nowhere, which is not an area|sed -i "s/DEPENDS Low Mid)/DEPENDS Low Mid Nowhere)/" QeltCore/CMakeLists.txt'
  'includes of the area'"'"'s own headers are free|0|layering holds|printf "#include \"Low/Other.h\"\n" >>QeltCore/Low/Low.h'
)

failed=0
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r name want text change <<<"$row"
  n=$((n + 1))
  tree="$work/$n"
  sound_tree "$tree"
  (cd "$tree" && eval "$change")
  status=0
  output="$(bash "$check" "$tree" 2>&1)" || status=$?
  if [ "$status" -ne "$want" ] || [[ "$output" != *"$text"* ]]; then
    echo "FAIL: $name: status $status (want $want), output:" >&2
    printf '%s\n' "$output" >&2
    failed=$((failed + 1))
  else
    echo "ok: $name"
  fi
done
[ "$failed" -eq 0 ] || { echo "$failed of $n cases failed" >&2; exit 1; }
echo "all $n cases passed"
