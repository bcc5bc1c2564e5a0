# Shared by scripts/run and scripts/test. Sourced, not run.
set -euo pipefail

QELT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QELT_BUILD="${QELT_BUILD:-$QELT_ROOT/build}"

qelt_install_packages() {
  local wanted missing=()
  mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$QELT_ROOT/scripts/packages.txt")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  # The machine may bring its own Node.js (with npm); only a machine without one gets Debian's.
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends nodejs npm
  fi
}

# Builds the given targets and what they need, or every target (tests and benchmarks
# included) when none is given.
qelt_build() {
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/qelt-ccache}"
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
  # Paths relative to the checkout and no build folder in the hash (-g would put it
  # there), so that checkouts of the tree share one cache; debug info may then name
  # the folder of the checkout that compiled a file first.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$QELT_ROOT}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
  # Line tables only unless asked (QELT_DEBUG_INFO=-g): with full debug info every one of
  # the ~200 test and benchmark programs carries the static areas' DWARF, and the build
  # grew to 22 GB, more than a CI machine's disk had free.
  local opt="-O2 ${QELT_DEBUG_INFO:--g1} -DNDEBUG"
  local opt="${QELT_OPT_FLAGS:-$opt}"
  # shellcheck disable=SC2086 # QELT_CMAKE_ARGS holds several arguments
  cmake -S "$QELT_ROOT" -B "$QELT_BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${QELT_BUILD_TYPE:-RelWithDebInfo}" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt" ${QELT_CMAKE_ARGS:-} >/dev/null
  # CMake 3.25's automoc misses a source newly added to an existing target: its
  # depfile stamp knows nothing of the target's new file list. Drop the stamp of
  # every target whose list changed in this configure, so that moc runs for it.
  local info stamp
  for info in "$QELT_BUILD"/*/CMakeFiles/*_autogen.dir/AutogenInfo.json; do
    [ -f "$info" ] || continue
    stamp="$(dirname "$(dirname "$(dirname "$info")")")/$(basename "$(dirname "$info")" .dir)/timestamp"
    if [ -f "$stamp" ] && [ "$info" -nt "$stamp" ]; then rm -f "$stamp"; fi
  done
  local targets=()
  [ "$#" -eq 0 ] || targets=(--target "$@")
  cmake --build "$QELT_BUILD" -j "${QELT_JOBS:-$(nproc)}" "${targets[@]}"
}
