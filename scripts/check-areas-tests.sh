#!/usr/bin/env bash
# Runs check-areas.sh on small fixture trees: a sound one, and one fault planted
# in it per case. Each case names the status and a piece of the message it expects.
# The core's cases run without an application tree, the application's with one.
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

# The sound core with an application over it: Kit <- Views, Kit including a header
# of the core's area named Views; a program's folder (App) and a resource folder
# (Art) that are no areas.
app_tree() {
  local t="$1"
  sound_tree "$t"
  mkdir -p "$t/QeltMac/Kit" "$t/QeltMac/Views" "$t/QeltMac/App" "$t/QeltMac/Art" "$t/QeltCore/Views"
  cat >"$t/QeltMac/CMakeLists.txt" <<'CMAKE'
qelt_area(QeltMac Kit LIBS Qt6::Widgets QeltCore)
qelt_area(QeltMac Views DEPENDS Kit LIBS Qt6::Widgets QeltCore)
qt_add_resources(art Art/art.qrc)
add_executable(Program App/main.cpp)
target_link_libraries(Program PRIVATE QeltMacViews)
CMAKE
  sed -i 's/^qelt_area(QeltCore High DEPENDS Low Mid)$/&\nqelt_area(QeltCore Views DEPENDS Low)/' "$t/QeltCore/CMakeLists.txt"
  printf '#pragma once\n#include "Low/Low.h"\n' >"$t/QeltCore/Views/CoreView.h"
  printf '#pragma once\n#include "High/High.h"\n#include "Views/CoreView.h"\n' >"$t/QeltMac/Kit/Kit.h"
  printf '#include "Kit/Kit.h"\n#include "Views/Row.h"\n#include "Mid/Mid.h"\n' \
    >"$t/QeltMac/Views/Row.cpp"
  printf '#pragma once\n' >"$t/QeltMac/Views/Row.h"
  printf '#include "Views/Row.h"\n' >"$t/QeltMac/App/main.cpp"
  printf '<RCC/>\n' >"$t/QeltMac/Art/art.qrc"
}

# The sound application laid out by wings: Low in the wing "base", the rest in "top", and
# each tree's test folder in its area's wing; the program and resource folders stay.
wing_tree() {
  local t="$1"
  app_tree "$t"
  mkdir -p "$t/scripts" "$t/QeltCore/base" "$t/QeltCore/top" "$t/QeltMac/base" "$t/QeltMac/top" \
    "$t/QeltCoreTests/base/Low" "$t/QeltMacTests/top/Views"
  printf 'wing base\nwing top\nLow base\nMid top\nHigh top\nViews top\nKit base\nApp -\nArt -\n' \
    >"$t/scripts/wings.txt"
  # An app area of the lower wing includes only the core of its wing.
  printf '#pragma once\n#include "Low/Low.h"\n' >"$t/QeltMac/Kit/Kit.h"
  mv "$t/QeltCore/Low" "$t/QeltCore/base/"
  mv "$t/QeltCore/Mid" "$t/QeltCore/High" "$t/QeltCore/Views" "$t/QeltCore/top/"
  mv "$t/QeltMac/Kit" "$t/QeltMac/base/"
  mv "$t/QeltMac/Views" "$t/QeltMac/top/"
}

# tree | name | expected status | expected text | change to the tree (run in it)
cases=(
  'core|sound tree|0|layering holds|true'
  'core|include of an undeclared area|1|Mid/Mid.h, but Low does not declare Mid|printf "#include \"Mid/Mid.h\"\n" >>QeltCore/Low/Other.h'
  'core|include of a higher area, declared|1|Mid depends on High, which is not listed above it|sed -i "s/DEPENDS Low LIBS/DEPENDS Low High LIBS/" QeltCore/CMakeLists.txt && printf "#include \"High/High.h\"\n" >>QeltCore/Mid/Mid.cpp'
  'core|cycle between two areas|1|cycle: |sed -i "s/qelt_area(QeltCore Low LIBS/qelt_area(QeltCore Low DEPENDS Mid LIBS/" QeltCore/CMakeLists.txt && printf "#include \"Mid/Mid.h\"\n" >>QeltCore/Low/Low.h'
  'core|declared area never included|1|High declares Mid but includes none of its headers|sed -i "s/#  include \"Mid\/Mid.h\"//" QeltCore/High/High.cpp'
  'core|area folder not listed|1|Extra is a folder of QeltCore but not listed|mkdir QeltCore/Extra && printf "#pragma once\n" >QeltCore/Extra/Extra.h'
  'core|dependency that is no area|1|High depends on Nowhere, which is not an area|sed -i "s/DEPENDS Low Mid)/DEPENDS Low Mid Nowhere)/" QeltCore/CMakeLists.txt'
  'core|includes of the area'"'"'s own headers are free|0|layering holds|printf "#include \"Low/Other.h\"\n" >>QeltCore/Low/Low.h'
  'core|counter named for a generation|1|QeltCore/Low/Low.h:4 declares m_loadGeneration: ask the account'"'"'s lifetime|printf "    quint64 m_loadGeneration = 0;\n" >>QeltCore/Low/Low.h'
  'core|counter named for a generation, still allowed|0|layering holds|printf "    std::optional<quint64> m_generation;\n" >>QeltCore/Low/Low.h && mkdir -p scripts && printf "QeltCore/Low/Low.h m_generation\n" >scripts/generation-fields.txt'
  'core|allowed counter that is gone|1|allows m_generation in QeltCore/Low/Low.h, which declares no such field: take it off the list|mkdir -p scripts && printf "QeltCore/Low/Low.h m_generation\n" >scripts/generation-fields.txt'
  'core|a local copy and a counter named for what it guards|0|layering holds|printf "    quint64 m_loadRevision = 0;\n    const quint64 generation = m_loadRevision;\n" >>QeltCore/Low/Low.h'
  'core|a retired sign-in idiom|1|QeltCore/Mid/Mid.cpp:2 asks after an await whether the sign-in still holds its own way (captureSignIn)|printf "const auto signIn = captureSignIn();\n" >>QeltCore/Mid/Mid.cpp'
  'core|the frame guard of old|1|asks after an await whether the sign-in still holds its own way (m_frame.guard(): ask|printf "bool ok = m_frame.guard(ctx);\n" >>QeltCore/Mid/Mid.cpp'
  'core|the frame guarded post is the client s checkpoint|0|layering holds|printf "auto sent = m_frame.guardedPost(path);\n" >>QeltCore/Mid/Mid.cpp'
  'app|sound application over the core|0|4 core areas and 2 app areas, layering holds|true'
  'app|include of an undeclared app area|1|QeltMac/Kit/Kit.h includes Views/Row.h, but Kit does not declare Views|printf "#include \"Views/Row.h\"\n" >>QeltMac/Kit/Kit.h'
  'app|include of a higher app area, declared|1|QeltMac Kit depends on Views, which is not listed above it|sed -i "s/qelt_area(QeltMac Kit LIBS/qelt_area(QeltMac Kit DEPENDS Views LIBS/" QeltMac/CMakeLists.txt && printf "#include \"Views/Row.h\"\n" >>QeltMac/Kit/Kit.h'
  'app|declared app area never included|1|QeltMac Views declares Kit but includes none of its headers|sed -i "/Kit\/Kit.h/d" QeltMac/Views/Row.cpp'
  'app|app area folder not listed, named in a comment|1|Extra is a folder of QeltMac but not listed|mkdir QeltMac/Extra && printf "#pragma once\n" >QeltMac/Extra/Extra.h && printf "# Extra/ holds more\n" >>QeltMac/CMakeLists.txt'
  'app|include of a program folder|1|includes App/Main.h, but App is no area of QeltMac|printf "#pragma once\n" >QeltMac/App/Main.h && printf "#include \"App/Main.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|app area linked past DEPENDS|1|QeltMac Views links QeltMacKit in LIBS|sed -i "/Kit\/Kit.h/d" QeltMac/Views/Row.cpp && sed -i "s/Views DEPENDS Kit LIBS/Views LIBS QeltMacKit/" QeltMac/CMakeLists.txt'
  'app|link line added to an area|1|QeltMac/CMakeLists.txt links more into QeltMacKit|printf "target_link_libraries(QeltMacKit PUBLIC QeltMacViews)\n" >>QeltMac/CMakeLists.txt'
  'app|core headers without linking the core|1|QeltMac Kit includes QeltCore headers but does not link QeltCore|sed -i "s/Kit LIBS Qt6::Widgets QeltCore/Kit LIBS Qt6::Widgets/" QeltMac/CMakeLists.txt'
  'app|app cycle|1|cycle: QeltMac|sed -i "s/qelt_area(QeltMac Kit LIBS/qelt_area(QeltMac Kit DEPENDS Views LIBS/" QeltMac/CMakeLists.txt'
  'app|view including the API client|1|QeltMac/Views/Row.cpp:4 names APIClient, but QeltMac Views is a view|printf "#include \"Api/APIClient.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|view naming the API client type|1|names APIClient, but QeltMac Kit is a view|printf "class APIClient;\n" >>QeltMac/Kit/Kit.h'
  'app|the API client named in a comment only|0|layering holds|printf "  // Never the APIClient itself.\n" >>QeltMac/Kit/Kit.h'
  'app|view including the room model|1|QeltMac/Views/Row.cpp:4 includes ChatRoom/ChatRoomModel.h, but QeltMac Views is a view|printf "#include \"ChatRoom/ChatRoomModel.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|view including a part of the room|1|QeltMac/Kit/Kit.h:4 includes ChatRoom/ChatRoomReading.h, but QeltMac Kit is a view|printf "#include \"ChatRoom/ChatRoomReading.h\"\n" >>QeltMac/Kit/Kit.h'
  'app|view including the room'"'"'s effects|0|layering holds|printf "#include \"ChatRoom/ChatRoomEffect.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|view including the message database|1|includes ChatStore/ChatStore.h, but QeltMac Kit is a view|printf "#include \"ChatStore/ChatStore.h\"\n" >>QeltMac/Kit/Kit.h'
  'app|view including the chat list store|1|QeltMac/Views/Row.cpp:4 includes ChatList/ChatListStore.h, but QeltMac Views is a view|printf "#include \"ChatList/ChatListStore.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|view reaching the message database through core headers|1|QeltMac/Views/Row.cpp reaches ChatStore/ChatStore.h through Kit/Kit.h -> Views/CoreView.h -> Low/Low.h -> Low/Other.h -> ChatStore/ChatStore.h, but QeltMac Views is a view|sed -i "1i qelt_area(QeltCore ChatStore)" QeltCore/CMakeLists.txt && sed -i "s/qelt_area(QeltCore Low LIBS/qelt_area(QeltCore Low DEPENDS ChatStore LIBS/" QeltCore/CMakeLists.txt && mkdir QeltCore/ChatStore && printf "#pragma once\n" >QeltCore/ChatStore/ChatStore.h && printf "#include \"ChatStore/ChatStore.h\"\n" >>QeltCore/Low/Other.h'
  'app|service area reaching the message database through core headers|0|layering holds|sed -i "s/qelt_area(QeltMac Kit LIBS/qelt_area(QeltMac Kit SERVICE LIBS/; s/qelt_area(QeltMac Views DEPENDS/qelt_area(QeltMac Views SERVICE DEPENDS/" QeltMac/CMakeLists.txt && sed -i "1i qelt_area(QeltCore ChatStore)" QeltCore/CMakeLists.txt && sed -i "s/qelt_area(QeltCore Low LIBS/qelt_area(QeltCore Low DEPENDS ChatStore LIBS/" QeltCore/CMakeLists.txt && mkdir QeltCore/ChatStore && printf "#pragma once\n" >QeltCore/ChatStore/ChatStore.h && printf "#include \"ChatStore/ChatStore.h\"\n" >>QeltCore/Low/Other.h'
  'app|headers that include each other|0|layering holds|printf "#include \"Low/Low.h\"\n" >>QeltCore/Low/Other.h'
  'app|service area holding the chat list store|0|layering holds|sed -i "s/qelt_area(QeltMac Views DEPENDS/qelt_area(QeltMac Views SERVICE DEPENDS/" QeltMac/CMakeLists.txt && printf "#include \"ChatList/ChatListStore.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|view including the pane port|0|layering holds|printf "#include \"ChatRoom/ChatPaneRoom.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|service area holding the API client|0|layering holds|sed -i "s/qelt_area(QeltMac Views DEPENDS/qelt_area(QeltMac Views SERVICE DEPENDS/" QeltMac/CMakeLists.txt && printf "#include \"Api/APIClient.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|core areas named by CORE|0|layering holds|sed -i "s/QeltMac Kit LIBS Qt6::Widgets QeltCore/QeltMac Kit CORE High Views LIBS Qt6::Widgets/" QeltMac/CMakeLists.txt'
  'app|include past the CORE line|1|QeltMac/Kit/Kit.h includes Mid/Mid.h, but Kit declares only the QeltCore areas High Views|sed -i "s/QeltMac Kit LIBS Qt6::Widgets QeltCore/QeltMac Kit CORE High Views LIBS Qt6::Widgets/" QeltMac/CMakeLists.txt && printf "#include \"Mid/Mid.h\"\n" >>QeltMac/Kit/Kit.h'
  'app|CORE area never included|1|QeltMac Kit declares CORE Mid but includes none of its headers|sed -i "s/QeltMac Kit LIBS Qt6::Widgets QeltCore/QeltMac Kit CORE High Views Mid LIBS Qt6::Widgets/" QeltMac/CMakeLists.txt'
  'app|CORE area that is no core area|1|QeltMac Kit declares CORE Nowhere, which is no area of QeltCore|sed -i "s/QeltMac Kit LIBS Qt6::Widgets QeltCore/QeltMac Kit CORE High Views Nowhere LIBS Qt6::Widgets/" QeltMac/CMakeLists.txt'
  'app|CORE line and the whole core linked|1|QeltMac Kit links QeltCore past the core areas its CORE line names|sed -i "s/QeltMac Kit LIBS Qt6::Widgets QeltCore/QeltMac Kit CORE High Views LIBS Qt6::Widgets QeltCore/" QeltMac/CMakeLists.txt'
  'app|core linked but none of it included|1|QeltMac Views links QeltCore but includes none of its headers|sed -i "/Mid\/Mid.h/d" QeltMac/Views/Row.cpp'
  'app|section view including a store header|1|QeltMac/Views/Row.cpp includes Mid/MidStore.h, but QeltMac Views is a view: it sees what it shows through its port|mkdir -p scripts && printf "view Views\nstore-name .*Stores?\\\\.h\nstore-name .*API\\\\.h\nstore-header Mid/Client.h\n" >scripts/port-views.txt && printf "#pragma once\n" >QeltCore/Mid/MidStore.h && printf "#include \"Mid/MidStore.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|section view reaching an API header through core headers|1|QeltMac/Views/Row.cpp reaches Low/LowAPI.h through Kit/Kit.h -> Views/CoreView.h -> Low/Low.h -> Low/Other.h -> Low/LowAPI.h, but QeltMac Views is a view: it sees what it shows through its port|mkdir -p scripts && printf "view Views\nstore-name .*Stores?\\\\.h\nstore-name .*API\\\\.h\nstore-header Mid/Client.h\n" >scripts/port-views.txt && printf "#pragma once\n" >QeltCore/Low/LowAPI.h && printf "#include \"Low/LowAPI.h\"\n" >>QeltCore/Low/Other.h'
  'app|section view including a header named a store|1|QeltMac/Views/Row.h includes Mid/Client.h, but QeltMac Views is a view: it sees what it shows through its port|mkdir -p scripts && printf "view Views\nstore-name .*Stores?\\\\.h\nstore-name .*API\\\\.h\nstore-header Mid/Client.h\n" >scripts/port-views.txt && printf "#pragma once\n" >QeltCore/Mid/Client.h && printf "#include \"Mid/Client.h\"\n" >>QeltMac/Views/Row.h'
  'app|view including an API header of a numbered family|1|QeltMac/Views/Row.cpp includes Mid/MidAPI093.h, but QeltMac Views is a view|mkdir -p scripts && printf "view Views\nstore-name .*Stores?([0-9]{3})?\\\\.h\nstore-name .*API([0-9]{3})?\\\\.h\n" >scripts/port-views.txt && printf "#pragma once\n" >QeltCore/Mid/MidAPI093.h && printf "#include \"Mid/MidAPI093.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|store header in an area that is no section view|0|layering holds|mkdir -p scripts && printf "view Kit\nstore-name .*Stores?\\\\.h\nstore-name .*API\\\\.h\nstore-header Mid/Client.h\n" >scripts/port-views.txt && printf "#pragma once\n" >QeltCore/Mid/MidStore.h && printf "#include \"Mid/MidStore.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|view including a header that defines a store beside values|1|QeltMac/Views/Row.cpp includes Mid/Devices.h, but QeltMac Views is a view: it sees what it shows through its port|mkdir -p scripts && printf "view Views\nstore-class [A-Za-z0-9_]*Stores?\n" >scripts/port-views.txt && printf "#pragma once\nstruct Device {};\nclass DevicesStore final : public QObject {\n};\n" >QeltCore/Mid/Devices.h && printf "#include \"Mid/Devices.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|header that only names a store ahead is no store header|0|layering holds|mkdir -p scripts && printf "view Views\nstore-class [A-Za-z0-9_]*Stores?\n" >scripts/port-views.txt && printf "#pragma once\nclass DevicesStore;\nstruct Device {};\n" >QeltCore/Mid/Devices.h && printf "#include \"Mid/Devices.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|store-like names that are no store header|0|layering holds|mkdir -p scripts && printf "view Views\nstore-name .*Stores?\\\\.h\nstore-name .*API\\\\.h\nstore-header Mid/Client.h\n" >scripts/port-views.txt && printf "#pragma once\n" >QeltCore/Mid/StoreRules.h && printf "#include \"Mid/StoreRules.h\"\n" >>QeltMac/Views/Row.cpp'
  'app|section view still allowed, and a file reaching through it|0|layering holds|mkdir -p scripts && printf "view Views\nstore-name .*Stores?\\\\.h\nstore-name .*API\\\\.h\nstore-header Mid/Client.h\n" >scripts/port-views.txt && printf "allowed QeltMac/Views/Row.h\n" >>scripts/port-views.txt && printf "#pragma once\n" >QeltCore/Mid/MidStore.h && printf "#include \"Mid/MidStore.h\"\n" >>QeltMac/Views/Row.h'
  'app|allowed view that reaches no store any more|1|QeltMac/Views/Row.h is allowed a store in scripts/port-views.txt but reaches none: take it off the list|mkdir -p scripts && printf "view Views\nstore-name .*Stores?\\\\.h\nstore-name .*API\\\\.h\nstore-header Mid/Client.h\n" >scripts/port-views.txt && printf "allowed QeltMac/Views/Row.h\n" >>scripts/port-views.txt'
  'app|allowed file that is gone|1|allows QeltMac/Views/Gone.cpp, which is no file|mkdir -p scripts && printf "view Views\nstore-name .*Stores?\\\\.h\nstore-name .*API\\\\.h\nstore-header Mid/Client.h\n" >scripts/port-views.txt && printf "allowed QeltMac/Views/Gone.cpp\n" >>scripts/port-views.txt'
  'wings|sound application laid out by wings|0|4 core areas and 2 app areas in 2 wings, layering holds|true'
  'wings|flat tree whose table holds its wings|0|in 2 wings, layering holds|mv QeltCore/base/* QeltCore/top/* QeltCore/ && mv QeltMac/base/* QeltMac/top/* QeltMac/ && rm -r QeltCore/base QeltCore/top QeltMac/base QeltMac/top QeltCoreTests/base/Low QeltMacTests/top/Views && rmdir QeltCoreTests/base QeltMacTests/top && mkdir QeltCoreTests/Low'
  'wings|dependency on an area of a wing above|1|QeltCore High of the wing base depends on Mid of top, a wing above it|sed -i "s/^High top/High base/" scripts/wings.txt && mv QeltCore/top/High QeltCore/base/'
  'wings|dependency on a wing above, the tree still flat|1|QeltCore High of the wing base depends on Mid of top, a wing above it|sed -i "s/^High top/High base/" scripts/wings.txt && mv QeltCore/base/* QeltCore/top/* QeltCore/ && mv QeltMac/base/* QeltMac/top/* QeltMac/ && rm -r QeltCore/base QeltCore/top QeltMac/base QeltMac/top QeltCoreTests/base QeltMacTests/top'
  'wings|app include resolved through the wings|1|QeltMac/top/Views/Row.cpp includes Kit/Kit.h, but Views does not declare Kit|sed -i "s/Views DEPENDS Kit LIBS/Views LIBS/" QeltMac/CMakeLists.txt'
  'wings|view reaching the database through headers of several wings|1|QeltMac/top/Views/Row.cpp reaches ChatStore/ChatStore.h through Kit/Kit.h -> Low/Low.h -> Low/Other.h -> ChatStore/ChatStore.h, but QeltMac Views is a view|printf "ChatStore base\n" >>scripts/wings.txt && sed -i "1i qelt_area(QeltCore ChatStore)" QeltCore/CMakeLists.txt && sed -i "s/qelt_area(QeltCore Low LIBS/qelt_area(QeltCore Low DEPENDS ChatStore LIBS/" QeltCore/CMakeLists.txt && mkdir QeltCore/base/ChatStore && printf "#pragma once\n" >QeltCore/base/ChatStore/ChatStore.h && printf "#include \"ChatStore/ChatStore.h\"\n" >>QeltCore/base/Low/Other.h'
  'wings|area in no wing|1|QeltCore Mid is in no wing: list it in scripts/wings.txt|sed -i "/^Mid top/d" scripts/wings.txt'
  'wings|area in another wing than its table|1|QeltCore/top/Mid lives in top, but scripts/wings.txt puts it in base|sed -i "s/^Mid top/Mid base/" scripts/wings.txt'
  'wings|new area at the top of a tree laid out by wings|1|QeltCore/Extra is at the top of QeltCore, but scripts/wings.txt puts it in top|printf "Extra top\n" >>scripts/wings.txt && printf "qelt_area(QeltCore Extra DEPENDS Low)\n" >>QeltCore/CMakeLists.txt && mkdir QeltCore/Extra && printf "#include \"Low/Low.h\"\n" >QeltCore/Extra/Extra.cpp'
  'wings|test folder the table does not list|1|QeltMacTests/top/Gone is not listed in scripts/wings.txt|mkdir QeltMacTests/top/Gone'
  'wings|widget defined in the composition|1|QeltMac/top/Views/Row.h:2 defines a widget, but QeltMac Views is the composition|sed -i "s/qelt_area(QeltMac Views DEPENDS/qelt_area(QeltMac Views SERVICE DEPENDS/" QeltMac/CMakeLists.txt && printf "class Gate final : public QWidget {};\n" >>QeltMac/top/Views/Row.h'
  'wings|the root view the composition names|0|layering holds|sed -i "s/qelt_area(QeltMac Views DEPENDS/qelt_area(QeltMac Views SERVICE DEPENDS/" QeltMac/CMakeLists.txt && printf "class Gate final : public QWidget {};\n" >>QeltMac/top/Views/Row.h && printf "composition-widget QeltMac/top/Views/Row.h\n" >scripts/port-views.txt'
  'wings|widget of a view area in the top wing|0|layering holds|printf "class Gate final : public QWidget {};\n" >>QeltMac/top/Views/Row.h'
  'wings|app include of a core area of a wing above|1|QeltMac/base/Kit/Kit.h includes High/High.h of the top wing, above QeltMac Kit of base|printf "#include \"High/High.h\"\n" >>QeltMac/base/Kit/Kit.h'
  'wings|app include of a wing above, still allowed|0|layering holds|printf "#include \"High/High.h\"\n" >>QeltMac/base/Kit/Kit.h && printf "QeltMac/base/Kit/Kit.h High/High.h\n" >scripts/wing-crossings.txt'
  'wings|allowed crossing that is gone|1|allows QeltMac/base/Kit/Kit.h to include High/High.h, which it does not: take it off the list|printf "QeltMac/base/Kit/Kit.h High/High.h\n" >scripts/wing-crossings.txt'
  'wings|program folder the table does not keep at the top|1|QeltMac/Tools is not listed in scripts/wings.txt|mkdir QeltMac/Tools && printf "add_executable(Shots Tools/Shots.cpp)\n" >>QeltMac/CMakeLists.txt'
)

failed=0
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r kind name want text change <<<"$row"
  n=$((n + 1))
  tree="$work/$n"
  case "$kind" in
    core) sound_tree "$tree" ;;
    app) app_tree "$tree" ;;
    wings) wing_tree "$tree" ;;
  esac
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
