# Sourced by the test and run commands: a Wine prefix inside the build tree,
# a running wineserver, and an X display (Xvfb) when none is set.
# Usage: source scripts/wine-env.sh BUILD_DIR
zor_build_dir=$(cd "$1" && pwd)
export WINEPREFIX="$zor_build_dir/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installers, and no debugger: a crashing test fails at once.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
      zor_xvfb_pid=$!
      export DISPLAY=":$n"
      for _ in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.1
      done
      trap 'kill $zor_xvfb_pid 2>/dev/null || true' EXIT
      break
    fi
  done
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null || true
  wineserver -w || true
fi
wineserver -p >/dev/null 2>&1 </dev/null || true
# Start Wine's own services now, with no inherited output pipes: a test runner
# would otherwise wait for them to close their copies of its pipes.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

