#!/usr/bin/env bash
# Times the engine on the BASIC workloads in bench/workloads and, in the same
# run, the same algorithms in Lua 5.4 and in Wine's VBScript.
#
#   bench/run.sh [-n RUNS] [-o OPTIONS] [-m] [-c] [WORKLOAD...]
#
#   -n RUNS     runs of each program; the fastest counts (default 3)
#   -o OPTIONS  compile option string for the BASIC workloads (e.g. "-O")
#   -m          print the table as Markdown (for bench/README.md)
#   -c          time the engine and Lua by their processes' CPU time (user +
#               system, measured from outside, less the runtime's start-up
#               on an empty program) instead of the programs' own clocks: on
#               a loaded machine BASIC's Timer counts time spent waiting for
#               a processor, Lua's os.clock does not (VBScript's CPU time is
#               out of reach, so it keeps its own clock)
#   WORKLOAD    names of workloads (default: all of them)
#
# Each program repeats its kernel REPS times (given as its command-line
# argument), times itself from the inside (BASIC's Timer, Lua's os.clock,
# VBScript's Timer) so that start-up is left out, and prints
#   reps N / check VALUE / time SECONDS
# The table shows milliseconds per repetition and the time ratios to the
# engine (above 1: the engine is faster). A BASIC program that prints no time
# line is timed from outside, less the start-up of an empty program.
# Builds corvane-run in $ZOR_BUILD_DIR (default build/).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZOR_BUILD_DIR:-$root/build}
lua=${LUA:-lua5.4}
workdir="$root/bench/workloads"

runs=3
options=""
markdown=0
cputime=0
while getopts "n:o:mc" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    o) options=$OPTARG ;;
    m) markdown=1 ;;
    c) cputime=1 ;;
    *) sed -n '4,16p' "$0" >&2; exit 3 ;;
  esac
done
shift $((OPTIND - 1))

# name, repetitions for the engine, for Lua and for VBScript (which is two
# to three orders of magnitude slower than Lua), typed (1) or Variant (0).
# Each gives a run of a fraction of a second to a few seconds.
table="
intloop 100 300 2 1
fib 100 1000 8 1
strcat 400 300 20 1
array 500 2000 5 1
variant 4 300 1 0
mixed 100 400 2 1
forloop 300 1000 2 1
"
selected=("$@")
want() {
  [ ${#selected[@]} -eq 0 ] && return 0
  local s
  for s in "${selected[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}

mkdir -p "$build"
log="$build/bench-build.log"
if ! { { [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja \
           -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake"; } &&
       cmake --build "$build" --target corvane-run; } >"$log" 2>&1 </dev/null; then
  # A tree in the middle of changes may not build; an earlier build still
  # gives numbers, with a warning.
  if [ ! -f "$build/bin/corvane-run.exe" ]; then
    echo "bench: the build failed; see $log" >&2
    tail -n 20 "$log" >&2
    exit 3
  fi
  echo "bench: the build failed (see $log); timing the earlier build" >&2
fi
source "$root/scripts/wine-env.sh" "$build"
runner="$build/bin/corvane-run.exe"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"; [ -n "${zor_xvfb_pid:-}" ] && kill "$zor_xvfb_pid" 2>/dev/null; true' EXIT

now() { date +%s.%N; }
field() { awk -v k="$1" '{ sub(/\r$/, "") } $1 == k { $1 = ""; sub(/^ +/, ""); gsub(/ +/, " "); sub(/ $/, ""); print; exit }' "$2"; }

# Runs one program RUNS times; sets best (seconds per repetition), check and
# note. $1: the start-up CPU seconds of its runtime (for -c); then the
# command, REPS last.
measure() {
  local base=$1; shift
  best="" check="" note=""
  local n out t reps t0 t1
  for ((n = 0; n < runs; n++)); do
    out="$tmp/out"
    t0=$(now)
    if ! "${cpuTimer[@]}" "$@" >"$out" 2>"$tmp/err" </dev/null; then
      note="failed: $(head -c 200 "$tmp/err" | tr '\n' ' ')"
      best=""
      return
    fi
    t1=$(now)
    t=$(field time "$out")
    reps=$(field reps "$out")
    if [ -z "$reps" ]; then
      note="printed no reps line: $(head -c 200 "$out" | tr '\n' ' ')"
      best=""
      return
    fi
    if [ $cputime -eq 1 ] && [ "$base" != "-" ]; then
      t=$(awk -v b="$base" '{ d = $1 + $2 - b; print (d > 0 ? d : 0) }' "$tmp/cpu")
    elif [ -z "$t" ]; then
      t=$(awk -v a="$t0" -v b="$t1" -v s="$startup" 'BEGIN { d = b - a - s; print (d > 0 ? d : 0) }')
      note="timed from outside"
    fi
    check=$(field check "$out")
    t=$(awk -v t="$t" -v r="$reps" 'BEGIN { printf "%.9f", (t + 0) / r }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
}

# The least CPU seconds of three runs of a command (a runtime's start-up).
startupCpu() {
  local least=1e9 c
  for _ in 1 2 3; do
    /usr/bin/time -f "%U %S" -o "$tmp/cpu" "$@" >/dev/null 2>&1 </dev/null
    c=$(awk '{ print $1 + $2 }' "$tmp/cpu")
    least=$(awk -v a="$c" -v b="$least" 'BEGIN { print (a < b ? a : b) }')
  done
  echo "$least"
}

# Start-up of the engine on an empty program, for programs without a time line.
printf 'Sub Main\nEnd Sub\n' >"$tmp/empty.bas"
wine "$runner" compile "$tmp/empty.bas" -o "$tmp/empty.zbx" >/dev/null 2>&1
startup=1e9
for _ in 1 2 3; do
  t0=$(now); wine "$runner" run "$tmp/empty.zbx" >/dev/null 2>&1 </dev/null; t1=$(now)
  startup=$(awk -v a="$t0" -v b="$t1" -v s="$startup" 'BEGIN { d = b - a; print (d < s ? d : s) }')
done

engineCpu=0 luaCpu=0 vbsCpu=0
cpuTimer=()
if [ $cputime -eq 1 ]; then
  if [ ! -x /usr/bin/time ]; then
    echo "bench: -c needs /usr/bin/time (Debian package time)" >&2
    exit 3
  fi
  cpuTimer=(/usr/bin/time -f "%U %S" -o "$tmp/cpu")
  engineCpu=$(startupCpu wine "$runner" run "$tmp/empty.zbx")
  luaCpu=$(startupCpu "$lua" -e "")
  # cscript runs outside the process that wine starts, so its CPU time
  # cannot be had this way: VBScript keeps its own clock.
  vbsCpu=-
fi

ms() { [ -n "$1" ] && awk -v t="$1" 'BEGIN { printf "%.3f", t * 1000 }' || printf -- "-"; }
ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }' || printf -- "-"; }

if [ $markdown -eq 1 ]; then
  echo "| workload | engine ms | Lua ms | VBScript ms | Lua/engine | VBScript/engine | check |"
  echo "|---|---:|---:|---:|---:|---:|---|"
else
  printf "%-9s %11s %11s %11s %10s %10s  %s\n" workload "engine ms" "Lua ms" "VBS ms" "Lua/eng" "VBS/eng" check
fi
notes=""
summary=""
while read -r name reps lreps vreps typed; do
  [ -n "$name" ] || continue
  want "$name" || continue
  [ -f "$workdir/$name.bas" ] || continue
  mod="$tmp/$name.zbx"
  eng="" engcheck="" engnote=""
  if wine "$runner" compile ${options:+--options "$options"} "$workdir/$name.bas" -o "$mod" \
       >"$tmp/cout" 2>&1 </dev/null; then
    measure "$engineCpu" wine "$runner" run "$mod" "$reps"
    eng=$best engcheck=$check engnote=$note
  else
    engnote="does not compile: $(grep -m1 -E 'error|warning' "$tmp/cout" | sed "s|$workdir/||")"
  fi
  measure "$luaCpu" "$lua" "$workdir/$name.lua" "$lreps"
  luat=$best luacheck=$check
  [ -n "$note" ] && notes+="  $name (Lua): $note"$'\n'
  # cscript takes arguments starting with "/" for its own options.
  measure "$vbsCpu" wine cscript //nologo "$(winepath -w "$workdir/$name.vbs" 2>/dev/null)" "$vreps"
  vbst=$best vbscheck=$check
  [ -n "$note" ] && notes+="  $name (VBScript): $note"$'\n'

  checks="ok"
  if [ -z "$eng" ]; then checks="-"
  elif [ "$engcheck" != "$luacheck" ] || [ "$engcheck" != "$vbscheck" ]; then
    checks="MISMATCH (engine '$engcheck', Lua '$luacheck', VBScript '$vbscheck')"
  fi
  [ -n "$engnote" ] && notes+="  $name (engine): $engnote"$'\n'
  lr=$(ratio "$luat" "$eng"); vr=$(ratio "$vbst" "$eng")
  if [ $markdown -eq 1 ]; then
    echo "| $name | $(ms "$eng") | $(ms "$luat") | $(ms "$vbst") | $lr | $vr | $checks |"
  else
    printf "%-9s %11s %11s %11s %10s %10s  %s\n" "$name" "$(ms "$eng")" "$(ms "$luat")" "$(ms "$vbst")" \
      "$lr" "$vr" "$checks"
  fi
  # Goals: within 2x of Lua on typed workloads, 10x faster than VBScript on all.
  if [ -n "$eng" ]; then
    g=""
    if [ "$typed" = 1 ]; then
      awk -v r="$lr" 'BEGIN { exit !(r >= 0.5) }' && g+="Lua goal met" || g+="Lua goal missed"
      g+=", "
    fi
    awk -v r="$vr" 'BEGIN { exit !(r >= 10) }' && g+="VBScript goal met" || g+="VBScript goal missed"
    summary+="  $name: $g"$'\n'
  fi
done <<<"$table"

echo
if [ $cputime -eq 1 ]; then
  echo "Milliseconds of CPU time per repetition (VBScript: its own clock), best of $runs; ratios are times relative to the engine's."
else
  echo "Milliseconds per repetition (the programs' own clocks), best of $runs; ratios are times relative to the engine's."
fi
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors."
[ -n "$options" ] && echo "Compile options: $options"
[ -n "$summary" ] && printf "Goals (typed: engine within 2x of Lua; all: 10x faster than VBScript):\n%s" "$summary"
[ -n "$notes" ] && printf "Notes:\n%s" "$notes"
exit 0
