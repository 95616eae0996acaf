#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test under Xvfb.
# Exits non-zero when anything fails. Extra arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"

build="${HX_BUILD_DIR:-$root/build}"
jobs="$(nproc)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_SUBSYSTEMS=
cmake --build "$build" -j "$jobs"

# Tests never touch the user's own prefix: each makes its own under this one.
export HALVORIX_PREFIX="$(mktemp -d /tmp/hx-test-prefix.XXXXXX)"
trap 'rm -rf "$HALVORIX_PREFIX"' EXIT
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

bash "$root/scripts/firebird-server.sh" || echo "Firebird server not started: its test will be skipped"
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$jobs" "$@"
