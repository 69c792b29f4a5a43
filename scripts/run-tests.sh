#!/usr/bin/env bash
# Installs what is missing, configures, builds, and runs the whole test suite
# under Wine through ctest. Extra arguments go to ctest (for example -R heap).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOR_BUILD_DIR:-$root/build}

"$root/scripts/setup-packages.sh"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" >/dev/null
cmake --build "$build"

source "$root/scripts/wine-env.sh" "$build"
jobs=$(nproc 2>/dev/null || echo 4)
status=0
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs" "$@" </dev/null || status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
