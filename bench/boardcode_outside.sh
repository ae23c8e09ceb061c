#!/usr/bin/env bash
# What a board's interface in a process of its own costs, read from outside
# as a user's system monitor reads it: the processor time the kernel counts
# for the program and for board code's process (/proc/<pid>/stat, user and
# system), beside the same QML run as the program's own code, with the
# simulated controller (its own process, left out) answering over its
# pseudo-terminal. The Meters example asks for values every 20 ms (50 Hz).
# With "still" the simulated controller's values stand still, so nothing is
# redrawn and what is counted is what each value costs on its way; with
# "changing" it answers as a turning motor would (--turning), so that every
# value is drawn.
#
# Each round runs the program with --loadQml (own code), then with
# --loadQmlKelb (the same file installed on the controller as a package, so
# that it runs as board code), waits for it to settle, and counts SECONDS.
# The rounds alternate, so that a machine whose speed drifts (another's work
# beside it) drifts under both; the median ratio is printed last.
#
#   bench/boardcode_outside.sh [WIDTHxHEIGHT] [SECONDS] [ROUNDS] [still|changing]
#
# Defaults: 500x600 (the mobile tab's size), 30 s, 3 rounds, still. BUILD names the
# build folder (default build/). Pin it to two free cores as the benchmarks
# are run: taskset -c 10,11 bench/boardcode_outside.sh 1920x1080
set -euo pipefail
cd "$(dirname "$0")/.."
size="${1:-500x600}"
seconds="${2:-30}"
rounds="${3:-3}"
values="${4:-still}"
case "$values" in
still) turning=() ;;
changing) turning=(--turning) ;;
*) echo "values are still or changing, not $values" >&2; exit 1 ;;
esac
build="${BUILD:-$PWD/build}"
program="$build/src/app/fernwick-tool"
sim="$build/tests/support/fw_sim_peer"
for f in "$program" "$sim"; do
    [ -x "$f" ] || { echo "not built: $f" >&2; exit 1; }
done
width="${size%x*}"
height="${size#*x}"

work="$(mktemp -d)"
simPid=""
runPid=""
finish() {
    for pid in $runPid $simPid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap finish EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
sed 's/interval: 50/interval: 20/' res/qml/Examples/Meters.qml >"$work/meters.qml"
grep -q 'interval: 20' "$work/meters.qml" || { echo "the example no longer asks every 50 ms" >&2; exit 1; }
printf '# Meters\nFour meters from the realtime values.\n' >"$work/meters.md"
"$program" --buildPkg "$work/meters.kelbpkg::$work/meters.qml:0:$work/meters.md:Meters" >"$work/build.log" 2>&1

# A fresh simulated controller (and pseudo-terminal) for every run: a
# program ended by a signal leaves its port held as its own, which an
# ordinary user's next program may not open. What it stores (the package)
# stays in its folder.
startSim() {
    "$sim" --data-dir "$work/sim" "${turning[@]}" >"$work/sim.out" 2>"$work/sim.err" &
    simPid=$!
    for _ in $(seq 100); do
        grep -q READY "$work/sim.out" && break
        sleep 0.1
    done
    pty="$(awk '/^PTY/ { print $2 }' "$work/sim.out")"
    [ -n "$pty" ] || { echo "the simulated controller did not start" >&2; exit 1; }
}
stopSim() {
    kill "$simPid" 2>/dev/null || true
    wait "$simPid" 2>/dev/null || true
    simPid=""
}
startSim
"$program" --installPkg "$work/meters.kelbpkg" --kelbPort "$pty" >"$work/install.log" 2>&1 \
    || { echo "the package did not install:" >&2; cat "$work/install.log" >&2; exit 1; }
stopSim

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# A run whose program ended before it was counted says why rather than
# counting nothing.
ended() {
    kill "$1" 2>/dev/null || { echo "the program ended by itself:" >&2; tail -5 "$2" >&2; exit 1; }
    wait "$1" 2>/dev/null || true
}
hz="$(getconf CLK_TCK)"
# ms a second from ticks counted over the run.
perSecond() { awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", t * 1000 / hz / s }'; }

ratios=()
for round in $(seq "$rounds"); do
    startSim
    "$program" --loadQml "$work/meters.qml" --qmlAutoConn --kelbPort "$pty" --qmlWindowSize "$width:$height" \
        >"$work/own.log" 2>&1 &
    runPid=$!
    sleep 8
    a="$(ticks "$runPid")"
    sleep "$seconds"
    b="$(ticks "$runPid")"
    ended "$runPid" "$work/own.log"
    own=$((b - a))
    stopSim
    startSim

    "$program" --loadQmlKelb --kelbPort "$pty" --qmlWindowSize "$width:$height" >"$work/board.log" 2>&1 &
    runPid=$!
    child=""
    for _ in $(seq 100); do
        for k in $(pgrep -P "$runPid" || true); do
            grep -q -- --boardCodeWorker "/proc/$k/cmdline" 2>/dev/null && child="$k"
        done
        [ -n "$child" ] && break
        sleep 0.2
    done
    [ -n "$child" ] || { echo "board code's process did not start:" >&2; tail -5 "$work/board.log" >&2; exit 1; }
    sleep 8
    pa="$(ticks "$runPid")"
    ca="$(ticks "$child")"
    sleep "$seconds"
    pb="$(ticks "$runPid")"
    cb="$(ticks "$child")"
    ended "$runPid" "$work/board.log"
    runPid=""
    stopSim
    ratio="$(awk -v b=$((pb - pa + cb - ca)) -v o="$own" 'BEGIN { printf "%.2f", (o > 0 ? b / o : 0) }')"
    ratios+=("$ratio")
    echo "$size, values $values, round $round of $rounds, CPU per second over $seconds s: own code $(perSecond "$own") ms," \
        "board code $(perSecond $((pb - pa + cb - ca))) ms (program $(perSecond $((pb - pa))) ms + its process" \
        "$(perSecond $((cb - ca))) ms), ratio $ratio"
done
median="$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { print (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }')"
echo "$size, values $values, median ratio of $rounds rounds: $median (aim 1.5: $(awk -v m="$median" 'BEGIN { print (m != "" && m <= 1.5) ? "met" : "MISSED" }'))"
