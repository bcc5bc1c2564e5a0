#!/usr/bin/env bash
# Holds the core's and the application's areas to their declared layering.
# QeltCore/CMakeLists.txt and QeltMac/CMakeLists.txt list every area of their tree
# lowest first with `qelt_area(<Tree> <Area> [DEPENDS area...] [LIBS lib...])`; an
# area may include headers only of the areas of its tree that its DEPENDS names,
# each of them listed above it, and DEPENDS names nothing it does not include. The
# application sits above the whole core: its areas include core headers freely, and
# an area that does links QeltCore. An area links only its DEPENDS and LIBS: LIBS
# names no area of its own tree, and no other link line adds to an area's library.
# An app area whose line says `CORE area...` includes and links only those core
# areas (the view kit: no chat rules), and one that links the whole core includes
# some of it. The application's areas are views unless their line says SERVICE:
# a view reaches the server only through the core's stores and names no APIClient.
# Fails (status 1) on an include of an undeclared or higher area, a declared area
# that is not included, an unlisted area folder, a link past the declaration, a
# view naming the API client or including the room's model, the chat list store or the message database, a
# view reaching the message database through any chain of includes, a view under the port check
# (scripts/port-views.txt) including a store or an API header directly or through any chain of includes, a widget defined in the
# composition (a service area of the top wing) but those port-views.txt names, an app file's include of a
# core area of a wing above its own but those scripts/wing-crossings.txt lists, and a cycle. A folder that the tree's CMakeLists.txt names files of outside its
# qelt_area lines and comments (a program's sources, resources) is not an area.
# With scripts/wings.txt, areas live in wings (<Tree>/<wing>/<Area>, or at the top of a tree
# not yet laid out by wings): every area is listed there, lives in the wing listed, and depends
# on areas of its own wing and the wings below only; the test and benchmark trees keep the
# same wings, and what stays at the top of a tree is listed with "-".
# A field counting a generation (m_…Generation) is refused but for those
# scripts/generation-fields.txt still lists: the account's lifetime says whether a sign-in holds.
#
# Usage: check-areas.sh [tree]   (the tree defaults to this checkout)
set -euo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
[ -f "$root/QeltCore/CMakeLists.txt" ] || { echo "check-areas: no $root/QeltCore/CMakeLists.txt" >&2; exit 2; }

failures=0
fail() {
  echo "check-areas: $*" >&2
  failures=$((failures + 1))
}

# Keys are "<Tree>:<Area>".
declare -A level depends libs core service
declare -A order_of=()

# scripts/port-views.txt names the views that see what they show through a port and what
# counts as a store or an API header; without it no view is held to that.
port_views="" store_areas="" store_names="" store_classes="" store_headers="" allowed_views="" composition_widgets=""
ports_file="$root/scripts/port-views.txt"
if [ -f "$ports_file" ]; then
  while read -r kind value _; do
    case "$kind" in
      ''|'#'*) ;;
      view) port_views+="$value " ;;
      store-area) store_areas+="$value " ;;
      store-name) store_names+="${store_names:+|}$value" ;;
      store-class) store_classes+="${store_classes:+|}$value" ;;
      store-header) store_headers+="$value " ;;
      allowed) allowed_views+="$value " ;;
      composition-widget) composition_widgets+="$value " ;;
      *) echo "check-areas: ${ports_file#"$root"/}: unknown line \"$kind\"" >&2; exit 2 ;;
    esac
  done <"$ports_file"
fi

# scripts/wing-crossings.txt: the includes of an app file into a core area of a wing above
# its own that are still allowed ("<file> <include>"), until the value moves down or the
# file up; the list only shrinks.
crossings=""
crossings_file="$root/scripts/wing-crossings.txt"
if [ -f "$crossings_file" ]; then
  while read -r first second _; do
    case "$first" in
      ''|'#'*) ;;
      *) crossings+=" $first:$second " ;;
    esac
  done <"$crossings_file"
fi
declare -A crossing_seen=()

# scripts/wings.txt: the wings lowest first and each folder's wing ("-": the top of its tree).
declare -A wing_rank=() wing_of=()
wings=""
wings_file="$root/scripts/wings.txt"
if [ -f "$wings_file" ]; then
  while read -r first second _; do
    case "$first" in
      ''|'#'*) ;;
      wing) wing_rank[$second]=$(wc -w <<<"$wings"); wings+="$second " ;;
      *) wing_of[$first]="$second" ;;
    esac
  done <"$wings_file"
fi

# The folder of a tree's area (<Tree>/<Area> or <Tree>/<wing>/<Area>), relative to the root,
# in $found; status 1 when there is none. (Not echoed: a subshell per lookup tripled the run.)
found=""
area_dir() {
  local tree="$1" area="$2" wing
  found=""
  if [ -d "$root/$tree/$area" ]; then found="$tree/$area"; return 0; fi
  for wing in $wings; do
    if [ -d "$root/$tree/$wing/$area" ]; then found="$tree/$wing/$area"; return 0; fi
  done
  return 1
}


# The file an "Area/File.h" include names in a tree (its folder first, then its wings'),
# relative to the root, in $found; status 1 when there is none.
declare -A resolved_as=()
resolve_in() {
  local tree="$1" included="$2" wing
  if [ -n "${resolved_as[$tree:$included]+x}" ]; then
    found="${resolved_as[$tree:$included]}"
    [ -n "$found" ]
    return
  fi
  found=""
  if [ -e "$root/$tree/$included" ]; then
    found="$tree/$included"
  else
    for wing in $wings; do
      if [ -e "$root/$tree/$wing/$included" ]; then found="$tree/$wing/$included"; break; fi
    done
  fi
  resolved_as[$tree:$included]="$found"
  [ -n "$found" ]
}

# A file's path as its includes name it, "<Tree>/<Area>/..." without the wing, in $named.
named=""
logical() {
  local tree="${1%%/*}" rest="${1#*/}" first
  first="${rest%%/*}"
  if [ "$first" != "$rest" ] && [ -n "${wing_rank[$first]+x}" ]; then
    named="$tree/${rest#*/}"
  else
    named="$1"
  fi
}

# Reads a tree's qelt_area lines: one call per line; the words after DEPENDS are its
# areas, after CORE its core areas, after LIBS its libraries; SERVICE is a flag.
read_tree() {
  local tree="$1" list="$root/$1/CMakeLists.txt" area rest word mode n=0 names=""
  while read -r area rest; do
    [ -n "$area" ] || continue
    if [ -n "${level[$tree:$area]+x}" ]; then
      echo "check-areas: $tree $area is listed twice" >&2
      exit 1
    fi
    level[$tree:$area]=$n
    n=$((n + 1))
    names+="$area "
    local deps="" linked="" cores="" flagged=0
    mode=""
    for word in $rest; do
      case "$word" in
        DEPENDS) mode=depends ;;
        CORE) mode=core ;;
        LIBS) mode=libs ;;
        SERVICE) flagged=1 ;;
        MODULE_OBJECTS) ;;
        *)
          case "$mode" in
            depends) deps+="$word " ;;
            core) cores+="$word " ;;
            libs) linked+="$word " ;;
          esac
          ;;
      esac
    done
    depends[$tree:$area]="$deps"
    libs[$tree:$area]="$linked"
    core[$tree:$area]="$cores"
    service[$tree:$area]=$flagged
  done < <(sed -nE "s/^[[:space:]]*qelt_area\([[:space:]]*$tree[[:space:]]+([^)]*)\).*/\1/p" "$list")
  order_of[$tree]="$names"
}

# Every "<Folder>/..." include of the area's files: "file:included" lines.
includes_of() {
  grep -rHnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[A-Za-z0-9_]+/[^"]+"' \
    --include='*.h' --include='*.cpp' "$1" 2>/dev/null \
    | sed -E 's/:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]+"/:/; s/"$//' || true
}

# The CMake files whose link lines could add to an area's library.
cmake_files() {
  local f
  for f in "$root/CMakeLists.txt" "$root"/*/CMakeLists.txt "$root"/cmake/*.cmake; do
    [ -f "$f" ] && echo "$f"
  done
  return 0
}

# The include graph of both trees, for what a file reaches through the headers it
# includes: "<Tree>/<path>" to the files it includes, each resolved as the compiler
# would (an application file's include in its own tree first, then the core's).
declare -A edges=() reach_via=()
read_graph() {
  local tree file included resolved
  for tree in QeltCore QeltMac; do
    [ -d "$root/$tree" ] || continue
    while IFS=: read -r file included; do
      file="${file#"$root"/}"
      found=""
      if [ "$tree" = QeltMac ]; then
        resolve_in QeltMac "$included" || resolve_in QeltCore "$included" || true
      else
        resolve_in QeltCore "$included" || true
      fi
      resolved="$found"
      [ -n "$resolved" ] && edges[$file]+="$resolved "
    done < <(includes_of "$root/$tree")
  done
  return 0
}

# Whether the file reaches the header through its includes: sets reach_via[file] to the
# file it includes on the way ("-" when it does not). A file met again on its own chain
# (headers that include each other) counts as not reaching it there.
reaches() {
  local file="$1" header="$2" next
  [ -z "${reach_via[$file]+x}" ] || return 0
  reach_via[$file]="-"
  for next in ${edges[$file]:-}; do
    if [ "$next" = "$header" ]; then
      reach_via[$file]="$next"
      return 0
    fi
    reaches "$next" "$header"
    if [ "${reach_via[$next]}" != "-" ]; then
      reach_via[$file]="$next"
      return 0
    fi
  done
  return 0
}

# Whether a core header is a store's or an API client's (scripts/port-views.txt).
is_store_header() {
  local rest
  logical "$1"
  rest="${named#QeltCore/}"
  [ "$rest" != "$named" ] || return 1
  [[ " $store_areas " == *" ${rest%%/*} "* ]] && return 0
  [ -n "$store_names" ] && [[ "${rest##*/}" =~ ^($store_names)$ ]] && return 0
  [[ " $store_headers " == *" $rest "* ]] && return 0
  declares_store "$1"
}

# Whether a core header declares a store's or an API client's class beside its values
# (a definition, not a forward declaration), whatever the header's own name.
declare -A declares_store_of=()
declares_store() {
  [ -n "$store_classes" ] || return 1
  if [ -z "${declares_store_of[$1]+x}" ]; then
    declares_store_of[$1]=0
    grep -Eq "^(class|struct) +($store_classes)( +final)?( *:.*| *\{.*)?\$" "$root/$1" 2>/dev/null &&
      declares_store_of[$1]=1
  fi
  [ "${declares_store_of[$1]}" = 1 ]
}

# Whether the file reaches a store or API header through its includes: sets
# store_via[file] to the file it includes on the way ("-" when it does not). A view still
# allowed to is told on its own, so a chain through it is not followed.
declare -A store_via=()
reaches_store() {
  local file="$1" next
  [ -z "${store_via[$file]+x}" ] || return 0
  store_via[$file]="-"
  for next in ${edges[$file]:-}; do
    if is_store_header "$next"; then
      store_via[$file]="$next"
      return 0
    fi
    [[ " $allowed_views " != *" $next "* ]] || continue
    reaches_store "$next"
    if [ "${store_via[$next]}" != "-" ]; then
      store_via[$file]="$next"
      return 0
    fi
  done
  return 0
}

# The chain from the file to the store header it reaches, as "a.h -> b.h".
store_chain_of() {
  local file="$1" out=""
  while ! is_store_header "$file"; do
    file="${store_via[$file]}"
    logical "$file"
    out+="${out:+ -> }${named#*/}"
  done
  printf '%s' "$out"
}

# The chain of includes from the file to the header, as "a.h -> b.h".
chain_of() {
  local file="$1" header="$2" out=""
  while [ "$file" != "$header" ]; do
    file="${reach_via[$file]}"
    logical "$file"
    out+="${out:+ -> }${named#*/}"
  done
  printf '%s' "$out"
}

# check_tree <Tree> [<Tree below>]: the tree's areas; includes of the tree below
# (whose areas must be read first) are free.
check_tree() {
  local tree="$1" below="${2:-}" dir area dep target included file lib
  local list="$root/$tree/CMakeLists.txt"

  for dir in "$root/$tree"/*/ "$root/$tree"/*/*/; do
    [ -d "$dir" ] || continue
    area="$(basename "$dir")"
    # A wing's own folder, and what lies below an area's folder, are no areas.
    if [ "$dir" = "$root/$tree/$area/" ]; then
      [ -z "${wing_rank[$area]+x}" ] || continue
    else
      [ -n "${wing_rank[$(basename "$(dirname "$dir")")]+x}" ] || continue
    fi
    [ -z "${level[$tree:$area]+x}" ] || continue
    # A program's or a resource's folder is named by a line of its own. Not grep -q: it
    # would stop reading at the first match, and the first grep's broken pipe, under
    # pipefail, read as no match.
    if grep -vE '^[[:space:]]*(#|qelt_area\()' "$list" | grep -E "(^|[[:space:](\"/])$area/" >/dev/null; then
      continue
    fi
    fail "$area is a folder of $tree but not listed in $list"
  done

  for area in ${order_of[$tree]}; do
    area_dir "$tree" "$area" || { fail "$tree $area is listed but has no folder"; continue; }
    dir="$root/$found"
    local declared=" ${depends[$tree:$area]}"
    for dep in ${depends[$tree:$area]}; do
      if [ -z "${level[$tree:$dep]+x}" ]; then
        fail "$tree $area depends on $dep, which is not an area"
      elif [ "${level[$tree:$dep]}" -ge "${level[$tree:$area]}" ]; then
        fail "$tree $area depends on $dep, which is not listed above it"
      fi
    done

    declare -A used=() used_below=()
    local uses_below=0 cores=" ${core[$tree:$area]:-}"
    while IFS=: read -r file included; do
      target="${included%%/*}"
      # An app area named like a core area: the file that exists tells which is meant.
      if [ -n "$below" ] && ! resolve_in "$tree" "$included" &&
         { resolve_in "$below" "$included" ||
           { [ -z "${level[$tree:$target]+x}" ] && area_dir "$below" "$target"; }; }; then
        uses_below=1
        used_below[$target]=1
        # The core area is of the app area's wing or one below.
        local app_wing="${wing_of[$area]:-}" core_wing="${wing_of[$target]:-}"
        if [ -n "$app_wing" ] && [ -n "${wing_rank[$app_wing]+x}" ] && [ -n "$core_wing" ] &&
           [ -n "${wing_rank[$core_wing]+x}" ] && [ "${wing_rank[$core_wing]}" -gt "${wing_rank[$app_wing]}" ]; then
          if [[ "$crossings" == *" ${file#"$root"/}:$included "* ]]; then
            crossing_seen["${file#"$root"/}:$included"]=1
          else
            fail "${file#"$root"/} includes $included of the $core_wing wing, above $tree $area of $app_wing: the value moves down or the file up"
          fi
        fi
        if [ -n "${core[$tree:$area]:-}" ] && [[ "$cores" != *" $target "* ]]; then
          fail "${file#"$root"/} includes $included, but $area declares only the $below areas ${core[$tree:$area]% }"
        fi
        continue
      fi
      [ "$target" != "$area" ] || continue
      if [ -z "${level[$tree:$target]+x}" ]; then
        area_dir "$tree" "$target" || continue
        fail "${file#"$root"/} includes $included, but $target is no area of $tree"
        continue
      fi
      used[$target]=1
      if [[ "$declared" != *" $target "* ]]; then
        fail "${file#"$root"/} includes $included, but $area does not declare $target"
      elif [ "${level[$tree:$target]}" -ge "${level[$tree:$area]}" ]; then
        fail "${file#"$root"/} includes $included of $target, which is not below $area"
      fi
    done < <(includes_of "$dir")
    for dep in ${depends[$tree:$area]}; do
      [ -n "${used[$dep]+x}" ] || fail "$tree $area declares $dep but includes none of its headers"
    done
    for dep in ${core[$tree:$area]:-}; do
      if [ -z "$below" ] || [ -z "${level[$below:$dep]+x}" ]; then
        fail "$tree $area declares CORE $dep, which is no area of ${below:-a tree below}"
      elif [ -z "${used_below[$dep]+x}" ]; then
        fail "$tree $area declares CORE $dep but includes none of its headers"
      fi
    done
    unset used used_below

    # A view reaches the server through the core's stores, never through the client.
    if [ -n "$below" ] && [ "${service[$tree:$area]}" -eq 0 ]; then
      while IFS=: read -r file line _; do
        fail "${file#"$root"/}:$line names APIClient, but $tree $area is a view: views reach the server only through core stores"
      done < <(grep -rHnwE 'APIClient' --include='*.h' --include='*.cpp' "$dir" 2>/dev/null \
                 | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)
    fi

    # A view sees an open chat through its pane port, the chat list through its source and
    # the database through stores: never the room's model or its parts, the list store or
    # the message database itself.
    if [ -n "$below" ] && [ "${service[$tree:$area]}" -eq 0 ]; then
      local room_parts='ChatRoom/ChatRoom(Model|Shared|Presence|Reading|MediaAdmission|Window|Sending)'
      while IFS=: read -r file line text; do
        case "$text" in
          *ChatRoom/ChatRoom*.h*)
            local part="${text#*\"}"
            part="${part%%\"*}"
            fail "${file#"$root"/}:$line includes $part, but $tree $area is a view: it sees a chat through ChatRoom/ChatPaneRoom.h" ;;
          *ChatList/ChatListStore.h*) fail "${file#"$root"/}:$line includes ChatList/ChatListStore.h, but $tree $area is a view: it sees the chat list through its source (ChatListPane/ChatListContext.h), which the container builds" ;;
          *) fail "${file#"$root"/}:$line includes ChatStore/ChatStore.h, but $tree $area is a view: it reaches the database only through stores" ;;
        esac
      done < <(grep -rHnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"('"$room_parts"'|ChatStore/ChatStore|ChatList/ChatListStore)\.h"' \
                 --include='*.h' --include='*.cpp' "$dir" 2>/dev/null || true)
    fi

    # Nor through any header on the way: a view file whose includes lead to the message
    # database fails with the chain (a direct include is told above).
    if [ -n "$below" ] && [ "${service[$tree:$area]}" -eq 0 ]; then
      local database=QeltCore/ChatStore/ChatStore.h first
      ! resolve_in QeltCore ChatStore/ChatStore.h || database="$found"
      while IFS= read -r file; do
        file="${file#"$root"/}"
        reaches "$file" "$database"
        first="${reach_via[$file]}"
        [ "$first" != "-" ] && [ "$first" != "$database" ] || continue
        fail "$file reaches ChatStore/ChatStore.h through $(chain_of "$file" "$database"), but $tree $area is a view: it reaches the database only through stores"
      done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
    fi

    # A view sees what it shows through its port: no store or API header, directly or on
    # the way. One still allowed must reach one, or leave the list.
    if [ -n "$below" ] && [[ " $port_views " == *" $area "* ]]; then
      local via
      while IFS= read -r file; do
        file="${file#"$root"/}"
        reaches_store "$file"
        via="${store_via[$file]}"
        if [[ " $allowed_views " == *" $file "* ]]; then
          [ "$via" != "-" ] || fail "$file is allowed a store in ${ports_file#"$root"/} but reaches none: take it off the list"
          continue
        fi
        [ "$via" != "-" ] || continue
        if is_store_header "$via"; then
          fail "$file includes ${via#QeltCore/}, but $tree $area is a view: it sees what it shows through its port"
        else
          local chain
          chain="$(store_chain_of "$file")"
          fail "$file reaches ${chain##* -> } through $chain, but $tree $area is a view: it sees what it shows through its port"
        fi
      done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
    fi

    # The composition (a service area of the top wing) connects views and stores: the
    # widgets it would define belong to the views' areas, but for those port-views.txt
    # names (the root view).
    if [ -n "$below" ] && [ "${service[$tree:$area]}" -eq 1 ] && [ -n "$wings" ]; then
      local top_wing="${wings% }" kept="$found"
      top_wing="${top_wing##* }"
      area_wing "$tree" "$area"
      found="$kept"
      if [ "$in_wing" = "$top_wing" ]; then
        while IFS=: read -r file line _; do
          [[ " $composition_widgets " == *" ${file#"$root"/} "* ]] && continue
          fail "${file#"$root"/}:$line defines a widget, but $tree $area is the composition: a widget belongs to a view's area"
        done < <(grep -rHnE '^[[:space:]]*class[[:space:]]+[A-Za-z0-9_]+([[:space:]]+final)?[[:space:]]*:[[:space:]]*public[[:space:]]+Q(Widget|Dialog|Frame|Label|AbstractButton|PushButton|ToolButton|ScrollArea|Menu|MainWindow|ListView|StackedWidget)\b' \
                   --include='*.h' --include='*.cpp' "$dir" 2>/dev/null)
      fi
    fi

    # The link line: areas of the tree only through DEPENDS; the tree below as a whole.
    local links_below=0
    for lib in ${libs[$tree:$area]}; do
      if [[ "$lib" == "$tree"* ]] && [ -n "${level[$tree:${lib#"$tree"}]+x}" ]; then
        fail "$tree $area links $lib in LIBS; an area of its own tree belongs in DEPENDS"
      elif [ -n "$below" ] && [[ "$lib" == "$below" || "$lib" == "$below"* ]]; then
        links_below=1
      fi
    done
    if [ -n "${core[$tree:$area]:-}" ]; then
      [ "$links_below" -eq 0 ] || fail "$tree $area links $below past the core areas its CORE line names"
    elif [ "$uses_below" -eq 1 ] && [ "$links_below" -eq 0 ]; then
      fail "$tree $area includes $below headers but does not link $below"
    elif [ "$uses_below" -eq 0 ] && [ "$links_below" -eq 1 ]; then
      fail "$tree $area links $below but includes none of its headers"
    fi
    while IFS= read -r file; do
      if grep -nE "^[[:space:]]*target_link_libraries\([[:space:]]*$tree$area([[:space:]]|\))" "$file" >/dev/null; then
        fail "${file#"$root"/} links more into $tree$area than its qelt_area line declares"
      fi
    done < <(cmake_files)
  done

  # A cycle among the declared dependencies (depth-first, colouring areas grey while open).
  declare -A colour=()
  visit() {
    local area="$1" dep
    colour[$area]=grey
    for dep in ${depends[$tree:$area]:-}; do
      [ -n "${level[$tree:$dep]+x}" ] || continue
      case "${colour[$dep]:-white}" in
        grey) fail "cycle: $tree $area depends on $dep, which leads back to $area" ;;
        white) visit "$dep" ;;
      esac
    done
    colour[$area]=black
  }
  for area in ${order_of[$tree]}; do
    [ "${colour[$area]:-white}" = white ] && visit "$area"
  done
  unset colour
}

# The wing of a tree's area, in $in_wing: the wing folder it lives in, else the one
# scripts/wings.txt names.
in_wing=""
area_wing() {
  local dir
  in_wing=""
  area_dir "$1" "$2" || return 0
  dir="${found#*/}"
  if [[ "$dir" == */* ]]; then in_wing="${dir%%/*}"; else in_wing="${wing_of[$2]:-}"; fi
}

# check_wings <Tree>: every area in the wing listed for it, depending on none of a wing above.
check_wings() {
  local tree="$1" area dep wing dep_wing
  for area in ${order_of[$tree]}; do
    area_dir "$tree" "$area" || continue
    case "${wing_of[$area]:-}" in
      '') fail "$tree $area is in no wing: list it in ${wings_file#"$root"/}"; continue ;;
      -) fail "$tree $area is an area, but ${wings_file#"$root"/} keeps it at the top of its tree"; continue ;;
    esac
    if [ -z "${wing_rank[${wing_of[$area]}]+x}" ]; then
      fail "${wings_file#"$root"/} puts $area in ${wing_of[$area]}, which is no wing"
      continue
    fi
    area_wing "$tree" "$area"
    wing="$in_wing"
    for dep in ${depends[$tree:$area]}; do
      area_wing "$tree" "$dep"
      dep_wing="$in_wing"
      [ -n "$dep_wing" ] && [ -n "${wing_rank[$dep_wing]+x}" ] || continue
      if [ "${wing_rank[$dep_wing]}" -gt "${wing_rank[$wing]}" ]; then
        fail "$tree $area of the wing $wing depends on $dep of $dep_wing, a wing above it"
      fi
    done
  done
}

# check_layout <Tree>: a tree laid out by wings keeps at its top only what the table keeps
# there, and each folder of a wing is listed in that wing; a tree not laid out yet has only
# listed folders.
check_layout() {
  local tree="$1" dir name wing by_wings=0 listed
  [ -d "$root/$tree" ] || return 0
  for dir in "$root/$tree"/*/; do
    [ -d "$dir" ] || continue
    [ -z "${wing_rank[$(basename "$dir")]+x}" ] || by_wings=1
  done
  for dir in "$root/$tree"/*/; do
    [ -d "$dir" ] || continue
    name="$(basename "$dir")"
    if [ -n "${wing_rank[$name]+x}" ]; then
      for dir in "$root/$tree/$name"/*/; do
        [ -d "$dir" ] || continue
        wing="$name"
        name="$(basename "$dir")"
        listed="${wing_of[$name]:-}"
        if [ -z "$listed" ]; then
          fail "$tree/$wing/$name is not listed in ${wings_file#"$root"/}"
        elif [ "$listed" != "$wing" ]; then
          fail "$tree/$wing/$name lives in $wing, but ${wings_file#"$root"/} puts it in $listed: run scripts/move-to-wings.sh"
        fi
        name="$wing"
      done
      continue
    fi
    listed="${wing_of[$name]:-}"
    if [ -z "$listed" ]; then
      fail "$tree/$name is not listed in ${wings_file#"$root"/}"
    elif [ "$listed" != - ] && [ "$by_wings" -eq 1 ]; then
      fail "$tree/$name is at the top of $tree, but ${wings_file#"$root"/} puts it in $listed: run scripts/move-to-wings.sh"
    fi
  done
}

read_graph
for file in $allowed_views; do
  [ -f "$root/$file" ] || fail "${ports_file#"$root"/} allows $file, which is no file"
done
read_tree QeltCore
check_tree QeltCore
summary="$(wc -w <<<"${order_of[QeltCore]}") core areas"
if [ -f "$root/QeltMac/CMakeLists.txt" ]; then
  read_tree QeltMac
  check_tree QeltMac QeltCore
  summary+=" and $(wc -w <<<"${order_of[QeltMac]}") app areas"
fi
for crossing in $crossings; do
  [ -n "${crossing_seen[$crossing]+x}" ] ||
    fail "${crossings_file#"$root"/} allows ${crossing%%:*} to include ${crossing#*:}, which it does not: take it off the list"
done
if [ -n "$wings" ]; then
  for tree in QeltCore QeltMac; do
    [ -z "${order_of[$tree]+x}" ] || check_wings "$tree"
  done
  for tree in QeltCore QeltMac QeltCoreTests QeltMacTests QeltCoreBenchmarks QeltMacBenchmarks; do
    check_layout "$tree"
  done
  summary+=" in $(wc -w <<<"$wings") wings"
fi

# A counter named for a generation is how a store used to ask whether its sign-in still
# held; that question is the account's lifetime now (docs/CONVENTIONS.md), and a new counter
# that guards something else is named for it. scripts/generation-fields.txt lists the
# fields still so named ("<file> <field>"), a list that grows only by a name the design gives.
declare -A generation_allowed=() generation_seen=()
generation_file="$root/scripts/generation-fields.txt"
if [ -f "$generation_file" ]; then
  while read -r first second _; do
    case "$first" in
      ''|'#'*) ;;
      *) generation_allowed["$first:$second"]=1 ;;
    esac
  done <"$generation_file"
fi
generation_field='^[[:space:]]*(mutable[[:space:]]+)?(std::optional<|std::atomic<|std::shared_ptr<std::atomic<)?(quint64|qint64|quint32|int|unsigned|std::uint64_t|std::size_t)>*[[:space:]]+m_[A-Za-z0-9_]*[gG]eneration[A-Za-z0-9_]*[[:space:]]*(=|;|\{)'
for tree in QeltCore QeltMac QeltMacShare; do
  [ -d "$root/$tree" ] || continue
  while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"
    line="${rest%%:*}"
    field="$(grep -oE 'm_[A-Za-z0-9_]*[gG]eneration[A-Za-z0-9_]*' <<<"${rest#*:}" | head -n 1)"
    file="${file#"$root"/}"
    generation_seen["$file:$field"]=1
    [ -n "${generation_allowed[$file:$field]+x}" ] ||
      fail "$file:$line declares $field: ask the account's lifetime whether the sign-in holds, and name a new counter for what it guards (m_loadRevision, m_searchRevision)"
  done < <(grep -rnE --include='*.h' --include='*.cpp' "$generation_field" "$root/$tree" || true)
done
for allowed in "${!generation_allowed[@]}"; do
  [ -n "${generation_seen[$allowed]+x}" ] ||
    fail "${generation_file#"$root"/} allows ${allowed#*:} in ${allowed%%:*}, which declares no such field: take it off the list"
done

# The ways a store used to ask after an await whether its sign-in still held, each retired
# for the account's lifetime (docs/CONVENTIONS.md): none comes back.
retired_idioms='captureSignIn|m_frame\.guard\('
for tree in QeltCore QeltMac QeltMacShare; do
  [ -d "$root/$tree" ] || continue
  while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"
    fail "${file#"$root"/}:${rest%%:*} asks after an await whether the sign-in still holds its own way ($(grep -oE "$retired_idioms" <<<"${rest#*:}" | head -n 1)): ask the account's lifetime, or the client's checkpoint"
  done < <(grep -rnE --include='*.h' --include='*.cpp' "$retired_idioms" "$root/$tree" || true)
done

if [ "$failures" -gt 0 ]; then
  echo "check-areas: $failures fault(s) in the area layering" >&2
  exit 1
fi
echo "check-areas: $summary, layering holds"
