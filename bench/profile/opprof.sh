#!/usr/bin/env bash
# Builds opprof (the instruction profiler) against the engine's objects of a
# build dir and runs it on a BASIC file:
#   bench/profile/opprof.sh FILE.bas [OPTIONS [ARGS]]
# Uses $ZOR_BUILD_DIR (default build/), which must hold a finished build of
# the engine library (libzorengine.a).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${ZOR_BUILD_DIR:-$root/build}
cmake --build "$build" --target zorengine >/dev/null || echo "opprof: the engine library did not build; using the earlier one" >&2
exe="$build/bench/opprof.exe"
src="$root/bench/profile/opprof.cpp"
res="$build/CMakeFiles/corvane.dir/resources/engine.rc.res"
mkdir -p "$build/bench"
if [ ! -f "$exe" ] || [ "$src" -nt "$exe" ] || [ "$build/libzorengine.a" -nt "$exe" ]; then
  i686-w64-mingw32-g++-posix -O2 -std=gnu++20 -march=i686 -mfpmath=387 \
    -DNOMINMAX -DWIN32_LEAN_AND_MEAN -DZOR_BUILDING_ENGINE -D_WIN32_WINNT=0x0601 \
    -I"$root/include" -I"$root/core" -I"$root/compiler" -I"$root/vm" -I"$root/rtl" -I"$root/host" \
    -I"$build/generated" "$src" "$res" "$build/libzorengine.a" \
    -static -static-libgcc -static-libstdc++ \
    -lole32 -loleaut32 -luuid -luser32 -lgdi32 -lkernel32 -ladvapi32 -lcomdlg32 -lshell32 -lwinspool \
    -o "$exe"
fi
source "$root/scripts/wine-env.sh" "$build"
wine "$exe" "$@"
