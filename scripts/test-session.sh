# Runs inside the private D-Bus session made by scripts/test.
set -euo pipefail
exec bash "$(dirname "${BASH_SOURCE[0]}")/keyring-session.sh" \
  ctest --test-dir "$QELT_BUILD" -j "${QELT_JOBS:-$(nproc)}" --output-on-failure "$@"
