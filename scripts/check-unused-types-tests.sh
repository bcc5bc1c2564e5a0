#!/usr/bin/env bash
# Runs check-unused-types.py on a small fixture tree: a sound one, where the program
# reaches every type (one through a free function, one through a type of another
# area), and one change per case. Each case names the status and a piece of the
# message it expects.
set -euo pipefail

check="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check-unused-types.py"
work="$(mktemp -d /tmp/qelt-check-unused-types.XXXXXX)"
trap 'rm -rf "$work"' EXIT

sound_tree() {
  local t="$1"
  mkdir -p "$t/QeltCore/Low" "$t/QeltCore/Mid" "$t/QeltMac/View" "$t/QeltMac/App" "$t/QeltMac/Tools" \
    "$t/QeltCoreTests/Low" "$t/scripts"
  printf 'qelt_area(QeltCore Low)\nqelt_area(QeltCore Mid DEPENDS Low)\n' >"$t/QeltCore/CMakeLists.txt"
  printf 'qelt_area(QeltMac View LIBS QeltCore)\nadd_executable(App App/main.cpp)\n' >"$t/QeltMac/CMakeLists.txt"
  cat >"$t/QeltCore/Low/Base.h" <<'CPP'
#pragma once
namespace qelt {
// Only reached inside its owner, which is reached.
struct Base {
    struct Inner { int y; };
    enum class Kind { one, two };
    int x = 0;
};
} // namespace qelt
CPP
  cat >"$t/QeltCore/Mid/Model.h" <<'CPP'
#pragma once
#include "Low/Base.h"
namespace qelt {
class Model final {
public:
    Base base;
};
} // namespace qelt
CPP
  printf '#include "Mid/Model.h"\n' >"$t/QeltCore/Mid/Model.cpp"
  cat >"$t/QeltMac/View/Screen.h" <<'CPP'
#pragma once
#include "Mid/Model.h"
namespace qelt {
class Screen { Model model; };
Screen* makeScreen();
} // namespace qelt
CPP
  printf '#include "View/Screen.h"\nnamespace qelt {\nScreen* makeScreen() { return new Screen; }\n}\n' \
    >"$t/QeltMac/View/Screen.cpp"
  printf '#include "View/Screen.h"\nint main() { delete qelt::makeScreen(); }\n' >"$t/QeltMac/App/main.cpp"
  printf '# name reason\n' >"$t/scripts/unused-types.allow"
}

spare='printf "#pragma once\nnamespace qelt { struct Spare { int n; }; }\n" >QeltCore/Low/Spare.h'
# The sound tree laid out by wings: Low in "base", Mid and View in "top".
by_wings='printf "wing base\nwing top\nLow base\nMid top\nView top\n" >scripts/wings.txt && mkdir -p QeltCore/base QeltCore/top QeltMac/top && mv QeltCore/Low QeltCore/base/ && mv QeltCore/Mid QeltCore/top/ && mv QeltMac/View QeltMac/top/'

# name | expected status | expected text | change to the tree (run in it)
cases=(
  'sound tree|0|0 listed without a caller|true'
  'a type only tests use|1|Spare (QeltCore/Low/Spare.h) has no caller|'"$spare"' && printf "#include \"Low/Spare.h\"\nqelt::Spare s;\n" >QeltCoreTests/Low/SpareTests.cpp'
  'a type only a screenshot tool uses|1|Spare (QeltCore/Low/Spare.h) has no caller|'"$spare"' && printf "#include \"Low/Spare.h\"\nqelt::Spare s;\n" >QeltMac/Tools/Shots.cpp'
  'an unused type listed with its reason|0|1 listed without a caller (1 still to do)|'"$spare"' && printf "Spare todo: no screen shows it\n" >>scripts/unused-types.allow'
  'a listed type without a reason|1|unused-types.allow:2: Spare has no reason|'"$spare"' && printf "Spare\n" >>scripts/unused-types.allow'
  'a listed type the program now reaches|1|Model is on the application'"'"'s path now: remove its line|printf "Model todo: not yet\n" >>scripts/unused-types.allow'
  'a listed type no header declares|1|Gone is declared by no header any more|printf "Gone it went\n" >>scripts/unused-types.allow'
  'a type reached only through an unused one|1|Base (QeltCore/Low/Base.h) has no caller|sed -i "s/Base base;/int base;/" QeltCore/Mid/Model.h && printf "#pragma once\n#include \"Low/Base.h\"\nnamespace qelt { struct Spare { Base b; }; }\n" >QeltCore/Low/Spare.h'
  'a name in a comment or a text only|1|Model (QeltCore/Mid/Model.h) has no caller|sed -i "s/class Screen { Model model; };/class Screen { const char* t = \"Model\"; \/\/ Model\n};/" QeltMac/View/Screen.h'
  'the same name in a header nobody includes|1|Twin (QeltCore/Low/Twin.h) has no caller|printf "#pragma once\nnamespace qelt { struct Twin {}; }\n" >QeltCore/Low/Twin.h && printf "struct Twin {};\nTwin twin;\n" >>QeltMac/App/main.cpp'
  'a type reached through its free function|0|0 listed without a caller|printf "#pragma once\nnamespace qelt { struct Made {}; Made make(); }\n" >QeltCore/Low/Made.h && printf "#include \"Low/Made.h\"\nvoid use() { qelt::make(); }\n" >>QeltMac/App/main.cpp'
  'a tree laid out by wings|0|0 listed without a caller|'"$by_wings"
  'a type only tests use, in a wing|1|Spare (QeltCore/base/Low/Spare.h) has no caller|'"$by_wings"' && printf "#pragma once\nnamespace qelt { struct Spare { int n; }; }\n" >QeltCore/base/Low/Spare.h && printf "#include \"Low/Spare.h\"\nqelt::Spare s;\n" >QeltCoreTests/Low/SpareTests.cpp'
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
  output="$(python3 "$check" "$tree" 2>&1)" || status=$?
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
